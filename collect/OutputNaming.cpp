#include "collect/OutputNaming.h"

#include <cstddef>
#include <string>

namespace Mivo {

UTF16String FileNameSafePartName(const UTF16String& name) {
  std::u16string safe = name.Str();
  for (char16_t& c : safe)
    if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) c = u'_';
  return UTF16String(safe);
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
