// SPDX-License-Identifier: MIT
#include "translate/supervisor/TreeMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "translate/worker/Limits.h"

namespace Mivo::Translate {

namespace {

// Bounds on what a tree that makes processes, files or mappings without end costs each look.
constexpr std::size_t kMostProcesses = 100000;
constexpr std::size_t kMostRemembered = 10000;
constexpr std::size_t kMostRead = std::size_t{16} << 20;

constexpr char kMemfd[] = "/memfd:";

bool Before(const struct statx_timestamp& time, const struct timespec& than) {
  return time.tv_sec != than.tv_sec ? time.tv_sec < than.tv_sec : time.tv_nsec < than.tv_nsec;
}

// A file of /proc whole into `buffer`, ended by a '\0', with as few calls as can be (the look
// is repeated every few milliseconds); its length, 0 when it is gone.
std::size_t ReadAll(const char* path, std::vector<char>& buffer) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  if (buffer.size() < 65536) buffer.resize(65536);
  std::size_t length = 0;
  for (;;) {
    if (buffer.size() - length < 4096) {
      if (buffer.size() >= kMostRead) break;
      buffer.resize(buffer.size() * 2);
    }
    const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - length - 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  buffer[length] = '\0';
  return length;
}

// Calls visit(entry) for each entry of the directory dir, but "." and "..", until it answers
// false.
template <class Visit>
void ForEachEntry(int dir, Visit visit) {
  alignas(dirent64) char entries[8192];
  ssize_t got;
  while ((got = ::getdents64(dir, entries, sizeof entries)) > 0)
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (!visit(*entry)) return;
    }
}

}  // namespace

// What a look found of a file.
struct TreeMemory::Seen {
  Key key;
  std::uint64_t bytes = 0;  // allocated: a sparse file's holes take no memory
  uid_t owner = 0;
  mode_t mode = 0;
  bool made = false;
};

TreeMemory::TreeMemory() {
  ::clock_gettime(CLOCK_REALTIME_COARSE, &begun_);
  // Where the system keeps it, which may be a link of its own.
  shm_ = ::open("/dev/shm", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  char path[PATH_MAX];
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", shm_);
  const ssize_t length = shm_ >= 0 ? ::readlink(self, path, sizeof path - 1) : -1;
  if (length <= 0 || ::fstat(shm_, &info) != 0) {
    if (shm_ >= 0) ::close(shm_);
    shm_ = -1;
    return;
  }
  shmPrefix_.assign(path, static_cast<std::size_t>(length));
  if (shmPrefix_.back() != '/') shmPrefix_ += '/';
  shmDevice_ = info.st_dev;
}

TreeMemory::~TreeMemory() {
  if (shm_ >= 0) ::close(shm_);
}

std::uint64_t TreeMemory::Bytes(const std::vector<pid_t>& roots) {
  return Look(roots, false, 0);
}

void TreeMemory::LastLook(const std::vector<pid_t>& roots, pid_t writer) {
  Look(roots, true, writer);
}

std::uint64_t TreeMemory::Look(const std::vector<pid_t>& roots, bool search, pid_t writer) {
  const auto now = std::chrono::steady_clock::now();
  search = search || now - searched_ >= kSearchEvery;
  counted_.clear();
  fileBytes_ = 0;
  if (search) {
    held_.clear();
    searched_ = now;
  } else {
    for (const Held& held : held_) {
      Seen file;
      if (Describe(AT_FDCWD, held.link.c_str(), 0, file) && file.key == held.key)
        Count(file, std::string(), nullptr);
    }
  }
  std::uint64_t bytes = 0;
  std::vector<pid_t> pending = roots;
  for (std::size_t seen = 0; !pending.empty() && seen < kMostProcesses; ++seen) {
    const pid_t pid = pending.back();
    pending.pop_back();
    bytes += ResidentBytes(pid);
    if (search && pid != writer) {
      SearchDescriptors(pid);
      SearchMappings(pid);
    }
    AddChildren(pid, pending);
  }
  // A file's pages that a process has mapped count twice, in its resident memory and as the
  // file: the limit errs on the safe side.
  return bytes + fileBytes_ + CountRemembered();
}

void TreeMemory::SearchDescriptors(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ForEachEntry(dir, [&](const dirent64& entry) {
    char link[PATH_MAX];
    const ssize_t length = ::readlinkat(dir, entry.d_name, link, sizeof link - 1);
    if (length <= 0) return true;
    link[length] = '\0';
    const bool onShm = OnShm(link);
    if (!onShm && std::strncmp(link, kMemfd, sizeof kMemfd - 1) != 0) return true;
    // The descriptor's link leads to the open file, even one no name leads to any more.
    Seen file;
    if (!Describe(dir, entry.d_name, 0, file)) return true;
    if (onShm && file.key.first != shmDevice_) return true;
    Count(file, std::string(path) + "/" + entry.d_name, onShm ? link + shmPrefix_.size() : nullptr);
    return true;
  });
  ::close(dir);
}

void TreeMemory::SearchMappings(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/maps", static_cast<int>(pid));
  const std::size_t length = ReadAll(path, buffer_);
  for (char *line = buffer_.data(), *next; line < buffer_.data() + length; line = next) {
    next = std::strchr(line, '\n');
    if (!next) next = line + std::strlen(line);
    *next++ = '\0';
    if (!(shm_ >= 0 && std::strstr(line, shmPrefix_.c_str())) && !std::strstr(line, kMemfd))
      continue;
    unsigned long start = 0, end = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    int at = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*x %x:%x %llu %n", &start, &end, &major, &minor, &inode,
                    &at) < 5 ||
        at == 0)
      continue;
    const Key key{makedev(major, minor), static_cast<ino_t>(inode)};
    if (counted_.count(key)) continue;  // held open too, or mapped twice
    const char* mapped = line + at;
    Seen file;
    std::string name;
    if (OnShm(mapped)) {
      name = mapped + shmPrefix_.size();
      if (!StandsAt(name, key, file)) {
        const auto known = remembered_.find(key);
        name = known != remembered_.end() && StandsAt(known->second.name, key, file)
                   ? known->second.name
                   : std::string();
      }
    }
    // A mapping of a file no name leads to any more: through the mapping itself, where this
    // process may look there (a privileged one only, on most systems); otherwise only the pages
    // that the tree touched count, in its resident memory.
    char area[96];
    std::snprintf(area, sizeof area, "/proc/%d/map_files/%lx-%lx", static_cast<int>(pid), start,
                  end);
    if (name.empty() && (!Describe(AT_FDCWD, area, 0, file) || file.key != key)) continue;
    Count(file, name.empty() ? std::string(area) : std::string(),
          name.empty() ? nullptr : name.c_str());
  }
}

void TreeMemory::Count(const Seen& file, const std::string& link, const char* name) {
  if (!counted_.insert(file.key).second) return;
  fileBytes_ += Taken(file);
  if (!link.empty() && held_.size() < kMostRemembered) held_.push_back({file.key, link});
  if (!name || file.key.first != shmDevice_) return;
  const auto known = remembered_.find(file.key);
  if (known != remembered_.end() && known->second.name == name) return;
  Seen standing;
  if (!StandsAt(name, file.key, standing)) return;
  if (known != remembered_.end())
    known->second.name = name;  // renamed while held
  else if (remembered_.size() < kMostRemembered)
    remembered_.emplace(file.key, File{name, file.made});
}

std::uint64_t TreeMemory::Taken(const Seen& file) {
  if (file.made) return file.bytes;
  const auto first = older_.find(file.key);
  if (first != older_.end()) return file.bytes - std::min(file.bytes, first->second);
  if (older_.size() < kMostRemembered) older_.emplace(file.key, file.bytes);
  return 0;
}

bool TreeMemory::OnShm(const char* path) const {
  return shm_ >= 0 && std::strncmp(path, shmPrefix_.c_str(), shmPrefix_.size()) == 0 &&
         path[shmPrefix_.size()] != '\0';
}

bool TreeMemory::StandsAt(const std::string& name, const Key& key, Seen& file) const {
  return shm_ >= 0 && !name.empty() && Describe(shm_, name.c_str(), AT_SYMLINK_NOFOLLOW, file) &&
         file.key == key && S_ISREG(file.mode);
}

std::uint64_t TreeMemory::CountRemembered() {
  std::uint64_t bytes = 0;
  for (auto known = remembered_.begin(); known != remembered_.end();) {
    Seen file;
    if (counted_.count(known->first)) {
      ++known;
    } else if (StandsAt(known->second.name, known->first, file) ||
               (Renamed(known->first, known->second) &&
                StandsAt(known->second.name, known->first, file))) {
      bytes += Taken(file);
      ++known;
    } else {
      known = remembered_.erase(known);  // removed, or moved where it is not sought
    }
  }
  return bytes;
}

bool TreeMemory::Renamed(const Key& key, File& file) const {
  // Only /dev/shm itself is read, for the names of files the tree was seen holding: an entry's
  // number is enough to pass over the others without a look at them.
  const int dir = ::openat(shm_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool found = false;
  ForEachEntry(dir, [&](const dirent64& entry) {
    Seen standing;
    found = entry.d_ino == key.second && StandsAt(entry.d_name, key, standing);
    if (found) file.name = entry.d_name;
    return !found;
  });
  ::close(dir);
  return found;
}

void TreeMemory::RemoveMadeFiles() {
  const uid_t self = ::geteuid();
  for (const auto& [key, file] : remembered_) {
    if (!file.made || shm_ < 0) continue;
    // The directory that holds the name, reached without a link and without leaving /dev/shm.
    int dir = shm_;
    std::string leaf = file.name;
    const std::size_t slash = file.name.rfind('/');
    if (slash != std::string::npos) {
      open_how how{};
      how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
      dir = static_cast<int>(
          ::syscall(SYS_openat2, shm_, file.name.substr(0, slash).c_str(), &how, sizeof how));
      if (dir < 0) continue;
      leaf = file.name.substr(slash + 1);
    }
    // Between the look and the removal another user who may write the directory could put a
    // file of theirs under the name: only a sticky directory (as /dev/shm is), or one that is
    // ours alone.
    struct stat holder;
    Seen standing;
    if (::fstat(dir, &holder) == 0 &&
        ((holder.st_mode & S_ISVTX) ||
         (holder.st_uid == self && !(holder.st_mode & (S_IWGRP | S_IWOTH)))) &&
        Describe(dir, leaf.c_str(), AT_SYMLINK_NOFOLLOW, standing) && standing.key == key &&
        S_ISREG(standing.mode) && standing.owner == self)
      ::unlinkat(dir, leaf.c_str(), 0);
    if (dir != shm_) ::close(dir);
  }
  remembered_.clear();
}

bool TreeMemory::Describe(int dir, const char* name, int flags, Seen& seen) const {
  struct statx info;
  if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return false;
  seen.key = {makedev(info.stx_dev_major, info.stx_dev_minor), static_cast<ino_t>(info.stx_ino)};
  seen.bytes = info.stx_blocks * 512;
  seen.owner = info.stx_uid;
  seen.mode = info.stx_mode;
  // Without a birth time, the last change: only ever later than the birth, so a file seen first
  // with a change before the tree began is never taken for one of its own.
  seen.made = !Before(info.stx_mask & STATX_BTIME ? info.stx_btime : info.stx_ctime, begun_);
  return true;
}

}  // namespace Mivo::Translate
