// SPDX-License-Identifier: MIT
#include "translate/report/WrittenFiles.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Mivo::Translate {

// Finds which files of a given prefix and suffix appeared in a directory, and counts the facets of
// an STL file. DirectorySnapshot compares file stamps taken at construction with a fresh listing,
// while FileArrivals reads kernel events and so also knows the order. Both must be constructed
// before the writing starts. The snapshot does not depend on events, so it still works once
// FileArrivals has lost track. Its before_ is filled by Take(), which reads the other three
// members, so they must stay declared ahead of it.
DirectorySnapshot::DirectorySnapshot(std::string directory, std::string prefix, std::string suffix)
    : directory_(std::move(directory)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      before_(Take()) {}

std::map<std::string, DirectorySnapshot::Stamp> DirectorySnapshot::Take() const {
  std::map<std::string, Stamp> files;
  DIR* dir = ::opendir(directory_.c_str());
  // A directory that cannot be opened counts as empty, so files found there later are all new.
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // The length test keeps prefix and suffix from overlapping, and the subtraction from wrapping:
    // "abc" is too short for prefix "ab" with suffix "bc".
    if (name.size() < prefix_.size() + suffix_.size() || name.compare(0, prefix_.size(), prefix_) ||
        name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_))
      continue;
    struct stat info;
    const std::string path = directory_ + "/" + name;
    // A file removed since it was listed is passed over.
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
    // Files that have vanished since the snapshot are not reported.
    if (old == before_.end() || !(old->second == stamp)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> DirectorySnapshot::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : before_) names.push_back(entry.first);
  return names;
}

FileArrivals::FileArrivals(const std::string& directory, std::string prefix, std::string suffix)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)) {
  // A file linked or renamed into place, or written over where it stands.
  if (fd_ < 0 ||
      ::inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    lost_ = true;
}

FileArrivals::~FileArrivals() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FileArrivals::Take() {
  std::vector<std::string> names;
  if (lost_) return names;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The descriptor does not block, so an empty queue ends the loop here with an error instead of
    // waiting.
    if (got <= 0) break;
    for (const char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Records vary in length: a header, then len bytes of padded name. Stepping on before the
      // tests lets each continue reach the next record.
      at += sizeof(inotify_event) + event->len;
      // Must precede the test for a name, since an overflow event carries none.
      if (event->mask & IN_Q_OVERFLOW) lost_ = true;
      if (!event->len) continue;
      const std::string name = event->name;
      if (name.size() < prefix_.size() + suffix_.size() ||
          name.compare(0, prefix_.size(), prefix_) ||
          name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) ||
          std::find(names.begin(), names.end(), name) != names.end())
        continue;
      // Creating and then closing a file gives two events, hence the search for duplicates, which
      // covers this call only.
      names.push_back(name);
    }
  }
  // A list with gaps would mislead, so it is dropped; lost_ stays set and later calls return
  // nothing.
  if (lost_) names.clear();
  return names;
}

std::uint64_t CountStlFacets(const std::string& path, bool ascii) {
  std::uint64_t facets = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return facets;
  if (!ascii) {
    unsigned char count[4];
    // Binary STL has an 80-byte header, then the count in four bytes, lowest first: 0c 00 00 00 is
    // 12.
    if (std::fseek(file, 80, SEEK_SET) == 0 && std::fread(count, 1, 4, file) == 4)
      facets = count[0] | count[1] << 8 | count[2] << 16 | std::uint64_t{count[3]} << 24;
  } else {
    // Counts "endfacet"; a chunk keeps the end of the one before, so no word is cut in two.
    constexpr char kWord[] = "endfacet";
    // Seven characters, one fewer than the word: enough to complete a split word, too few to count
    // a whole one twice.
    constexpr std::size_t kKeep = sizeof kWord - 2;
    std::vector<char> buffer(1 << 16);
    std::size_t kept = 0, got = 0;
    while ((got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file)) > 0) {
      const char* end = buffer.data() + kept + got;
      for (const char* at = buffer.data();
           (at = std::search(at, end, kWord, kWord + sizeof kWord - 1)) != end; ++at)
        ++facets;
      // A short read may leave fewer than seven characters to keep.
      kept = std::min(kKeep, kept + got);
      std::memmove(buffer.data(), end - kept, kept);
    }
  }
  std::fclose(file);
  return facets;
}

}  // namespace Mivo::Translate
