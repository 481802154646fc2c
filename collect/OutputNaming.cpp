// SPDX-License-Identifier: MIT
#include "collect/OutputNaming.h"

#include <climits>
#include <cstddef>
#include <string>

#include <unistd.h>

namespace Mivo {

UTF16String FileNameSafePartName(const UTF16String& name) {
  std::u16string safe = name.Str();
  for (char16_t& c : safe)
    if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) c = u'_';
  return UTF16String(safe);
}

namespace {

// The longest file name the directory of `path` takes, in bytes.
std::size_t LongestName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const long longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// At most `bytes` bytes of UTF-8 text, never half a character.
std::string CutToBoundary(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

UTF8String PartFilePath(const UTF8String& outputPath, const UTF16String& partName,
                        UniqueName& names) {
  const auto unique = [&](const std::string& name) {
    return UTF8String(names.MakeUniqueName(UTF16String(UTF8String(name)))).Str();
  };
  // What the file name holds besides the part's name: the output's own name and the "_".
  const std::string bare = PartOutputPath(outputPath, UTF8String("")).Str();
  const std::size_t slash = bare.find_last_of("/\\");
  const std::size_t taken = bare.size() - (slash == std::string::npos ? 0 : slash + 1);
  const std::size_t longest = LongestName(outputPath.Str());
  std::string name = UTF8String(FileNameSafePartName(partName)).Str();
  // Where no name fits at all, the open reports the name as too long.
  if (taken >= longest) return PartOutputPath(outputPath, UTF8String(unique(name)));
  const std::size_t room = longest - taken;
  name = CutToBoundary(name, room);
  for (;;) {
    const std::string answer = unique(name);
    if (answer.size() <= room || name.empty())
      return PartOutputPath(outputPath, UTF8String(answer));
    // A repeated name grew by its counter: cut it by as much and ask again.
    name = CutToBoundary(name, name.size() - (answer.size() - room));
  }
}

UTF8String PartOutputPath(const UTF8String& outputPath, const UTF8String& uniquePartName) {
  const std::string& path = outputPath.Str();
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t insertAt = path.size();
  for (std::size_t i = nameStart; i + 4 <= path.size(); ++i) {
    const auto lower = [&](std::size_t k) { return path[k] | 0x20; };  // ASCII letters only
    if (path[i] == '.' && lower(i + 1) == 's' && lower(i + 2) == 't' && lower(i + 3) == 'l') {
      insertAt = i;
      break;
    }
  }
  UTF8String result(outputPath);
  UTF8String suffix("_");
  suffix += uniquePartName;
  result.Insert(insertAt, suffix);
  return result;
}

}  // namespace Mivo
