// SPDX-License-Identifier: MIT
#include "output/PathWalk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace Mivo {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

// In a sticky world-writable directory anyone may plant a name; only what the caller or the
// directory's owner put there is trusted.
bool PlantedByStranger(const struct stat& dir, uid_t owner) {
  return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && owner != ::geteuid() &&
         owner != dir.st_uid;
}

// The entry `name` of `dir` itself, a link included, without following anything. A directory
// is opened as one first, so that an automounted directory is mounted.
int OpenEntry(int dir, const std::string& name, bool wantDirectory) {
  const char* n = name.c_str();
  if (wantDirectory) {
    const int fd = RetryInterrupted(
        [&] { return ::openat(dir, n, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0 || errno != ENOTDIR) return fd;
  }
  return RetryInterrupted([&] { return ::openat(dir, n, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
}

// The process's root, through /proc where it can: an emulator that runs programs of another
// machine maps "/" itself into a system root of its own, though not the paths below it.
int OpenRoot() {
  const int root =
      RetryInterrupted([] { return ::open("/proc/self/root", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (root >= 0) return root;
  return RetryInterrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

// Puts the names of `path` on the stack of those still to walk, the first on top. A path that
// ends in "/" must end in a directory: its last name is ".".
void PushNames(const std::string& path, std::vector<std::string>& pending) {
  if (!path.empty() && path.back() == '/') pending.emplace_back(".");
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.find_last_of('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) pending.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

int ReadLink(int link, std::string& target) {
  char text[PATH_MAX];
  const ssize_t length = ::readlinkat(link, "", text, sizeof text);
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) >= sizeof text) return ENAMETOOLONG;
  if (length == 0) return ENOENT;
  target.assign(text, static_cast<std::size_t>(length));
  return 0;
}

// The descriptor that the link `name` in `dir` stands for, when `dir` is our own /proc/self/fd:
// the kernel's links there lead to pipes and sockets that have no path to walk. -1 otherwise.
int OwnDescriptorNamed(const struct stat& dir, int dirFd, const std::string& name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  struct statfs system;
  if (::fstatfs(dirFd, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return -1;
  struct stat own;
  if (::stat("/proc/self/fd", &own) != 0 || own.st_dev != dir.st_dev || own.st_ino != dir.st_ino)
    return -1;
  return std::atoi(name.c_str());
}

}  // namespace

int WalkPath(const std::string& path, WalkedPath& walked) {
  if (path.empty()) return ENOENT;
  Descriptor dir(path.front() == '/' ? OpenRoot() : RetryInterrupted([] {
    return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }));
  if (!dir) return errno;
  struct stat dirInfo;
  if (::fstat(dir.Get(), &dirInfo) != 0) return errno;
  std::vector<std::string> pending;
  PushNames(path, pending);
  if (pending.empty()) return EISDIR;  // "/"
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "." || name == "..") {
      // Neither can be planted; ".." leads to the parent of where the walk is, as in the kernel.
      if (last) return EISDIR;
      if (name == ".") continue;
      Descriptor up(RetryInterrupted(
          [&] { return ::openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
      if (!up || ::fstat(up.Get(), &dirInfo) != 0) return errno;
      dir = std::move(up);
      continue;
    }
    Descriptor entry(OpenEntry(dir.Get(), name, !last));
    if (!entry) {
      if (errno != ENOENT || !last) return errno;
      // Nothing there yet: the writer makes the file in `dir`.
      walked.name = name;
      walked.dir = std::move(dir);
      walked.dirInfo = dirInfo;
      return 0;
    }
    struct stat info;
    if (::fstat(entry.Get(), &info) != 0) return errno;
    if (PlantedByStranger(dirInfo, info.st_uid)) return EACCES;
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return ELOOP;
      if (last) {
        walked.descriptor = OwnDescriptorNamed(dirInfo, dir.Get(), name);
        if (walked.descriptor >= 0) return 0;
      }
      std::string target;
      if (const int error = ReadLink(entry.Get(), target)) return error;
      if (target.front() == '/') {
        dir.Reset(OpenRoot());
        if (!dir || ::fstat(dir.Get(), &dirInfo) != 0) return errno;
      }
      PushNames(target, pending);
      if (pending.empty()) return EISDIR;  // a link to "/"
      continue;
    }
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      dir = std::move(entry);
      dirInfo = info;
      continue;
    }
    walked.file = std::move(entry);
    walked.info = info;
    walked.name = name;
    walked.dir = std::move(dir);
    walked.dirInfo = dirInfo;
    return 0;
  }
  return ENOENT;  // not reached: the last name always answers
}

}  // namespace Mivo
