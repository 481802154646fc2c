// SPDX-License-Identifier: MIT
#include "translate/report/WrittenFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Mivo::Translate {

DirectorySnapshot::DirectorySnapshot(std::string directory, std::string prefix, std::string suffix)
    : directory_(std::move(directory)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      before_(Take()) {}

std::map<std::string, DirectorySnapshot::Stamp> DirectorySnapshot::Take() const {
  std::map<std::string, Stamp> files;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < prefix_.size() + suffix_.size() || name.compare(0, prefix_.size(), prefix_) ||
        name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_))
      continue;
    struct stat info;
    const std::string path = directory_ + "/" + name;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    files[name] =
        Stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  }
  ::closedir(dir);
  return files;
}

std::vector<std::string> DirectorySnapshot::ChangedFiles() const {
  std::vector<std::string> names;
  for (const auto& [name, stamp] : Take()) {
    const auto old = before_.find(name);
    if (old == before_.end() || !(old->second == stamp)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> DirectorySnapshot::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : before_) names.push_back(entry.first);
  return names;
}

StlFileFacts ReadStlFileFacts(const std::string& path, bool ascii) {
  StlFileFacts facts;
  facts.path = path;
  struct stat info;
  // A device or pipe cannot be read back.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return facts;
  facts.known = true;
  facts.bytes = static_cast<std::uint64_t>(info.st_size);
  if (!ascii) {
    unsigned char count[4];
    if (std::fseek(file, 80, SEEK_SET) == 0 && std::fread(count, 1, 4, file) == 4)
      facts.facets = count[0] | count[1] << 8 | count[2] << 16 | std::uint64_t{count[3]} << 24;
  } else {
    // Counts "endfacet"; a chunk keeps the end of the one before, so no word is cut in two.
    constexpr char kWord[] = "endfacet";
    constexpr std::size_t kKeep = sizeof kWord - 2;
    std::vector<char> buffer(1 << 16);
    std::size_t kept = 0, got = 0;
    while ((got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file)) > 0) {
      const char* end = buffer.data() + kept + got;
      for (const char* at = buffer.data();
           (at = std::search(at, end, kWord, kWord + sizeof kWord - 1)) != end; ++at)
        ++facts.facets;
      kept = std::min(kKeep, kept + got);
      std::memmove(buffer.data(), end - kept, kept);
    }
  }
  std::fclose(file);
  return facts;
}

}  // namespace Mivo::Translate
