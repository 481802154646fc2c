// SPDX-License-Identifier: MIT
#include "output/OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace Mivo {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a sticky world-writable directory anyone may plant a name; only what the caller or the
// directory's owner put there is trusted.
bool PlantedByStranger(const struct stat& dir, uid_t owner) {
  return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && owner != ::geteuid() &&
         owner != dir.st_uid;
}

int OpenDirectory(int base, const std::string& path) {
  return RetryInterrupted(
      [&] { return ::openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name; -1 for
// any other path.
int DescriptorNamedBy(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

// Splits a path into its directory ("." when it has none) and its last component.
void Split(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each link of the chain that starts at `name` in `dir` is read only to vet who planted it: the
// file written is always the one the kernel reaches.
int VetLinkChain(int dir, std::string name) {
  Descriptor hopDir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!hopDir) return errno;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat dirInfo, entry;
    if (::fstat(hopDir.Get(), &dirInfo) != 0) return errno;
    if (::fstatat(hopDir.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? 0 : errno;
    if (PlantedByStranger(dirInfo, entry.st_uid)) return EACCES;
    if (!S_ISLNK(entry.st_mode)) return 0;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(hopDir.Get(), name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return 0;
    std::string next(target, static_cast<std::size_t>(length)), nextDir;
    Split(next, nextDir, name);
    const int base = next.front() == '/' ? AT_FDCWD : hopDir.Get();
    Descriptor opened(OpenDirectory(base, nextDir));
    // What cannot be reached the kernel reports when it follows the chain itself.
    if (!opened || name.empty()) return 0;
    hopDir = std::move(opened);
  }
  return 0;
}

// Where the file behind `file` lives, as the kernel names it, checked to name that file still.
int Locate(int file, const struct stat& info, OutputTarget& target) {
  char real[PATH_MAX];
  const ssize_t length = ::readlink(DescriptorPath(file).text, real, sizeof real);
  if (length < 0) return errno;
  if (length == 0 || static_cast<std::size_t>(length) >= sizeof real || real[0] != '/')
    return ENOENT;
  std::string dir, name;
  Split(std::string(real, static_cast<std::size_t>(length)), dir, name);
  Descriptor dirFd(OpenDirectory(AT_FDCWD, dir));
  if (!dirFd) return errno;
  struct stat entry;
  if (::fstatat(dirFd.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!SameFile(entry, info)) return EAGAIN;  // moved while we looked
  if (::fstat(dirFd.Get(), &target.dirInfo) != 0) return errno;
  target.dir = std::move(dirFd);
  target.name = name;
  return 0;
}

// A rename over the file that is bound to fail, found before anything is written.
int ForeseenRenameRefusal(const OutputTarget& target) {
  struct statx mount;
  if (::statx(target.file.Get(), "", AT_EMPTY_PATH, 0, &mount) == 0 &&
      (mount.stx_attributes_mask & mount.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return EBUSY;  // mounted over its name, as a container's bound files are
  const uid_t caller = ::geteuid();
  if ((target.dirInfo.st_mode & S_ISVTX) && caller != 0 && target.info.st_uid != caller &&
      target.dirInfo.st_uid != caller)
    return EPERM;
  return 0;
}

}  // namespace

int ResolveOutputTarget(const std::string& path, OutputTarget& target) {
  const int named = DescriptorNamedBy(path);
  if (named >= 0) {
    // Written where it already points, at its offset or appending as it was opened; a reopen
    // would fail for a pipe and truncate a file.
    const int flags = ::fcntl(named, F_GETFL);
    if (flags < 0) return errno;
    if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH)) return EBADF;
    target.file.Reset(::fcntl(named, F_DUPFD_CLOEXEC, 0));
    if (!target.file) return errno;
    target.kind = OutputTarget::kOpenDescriptor;
    return 0;
  }
  if (path.empty()) return ENOENT;
  std::string dir;
  Split(path, dir, target.name);
  if (target.name.empty()) return EISDIR;  // "out/": a directory
  target.dir.Reset(OpenDirectory(AT_FDCWD, dir));
  if (!target.dir) return errno;
  if (::fstat(target.dir.Get(), &target.dirInfo) != 0) return errno;
  if (const int refused = VetLinkChain(target.dir.Get(), target.name)) return refused;

  const int dirFd = target.dir.Get();
  const char* name = target.name.c_str();
  target.file.Reset(RetryInterrupted([&] { return ::openat(dirFd, name, O_PATH | O_CLOEXEC); }));
  const int openError = errno;
  struct stat entry;
  const bool hasEntry = ::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!hasEntry && errno != ENOENT) return errno;
  const bool isLink = hasEntry && S_ISLNK(entry.st_mode);
  if (!target.file) {
    if (openError != ENOENT) return openError;
    if (!hasEntry) {
      target.kind = OutputTarget::kNewFile;
      return 0;
    }
    if (!isLink) return EAGAIN;  // appeared while we looked
    // A link to a file not made yet: the kernel makes it where the link leads.
    target.file.Reset(RetryInterrupted([&] {
      return ::openat(dirFd, name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    }));
    if (!target.file) return errno;
    target.createdThroughLink = true;
  }
  if (::fstat(target.file.Get(), &target.info) != 0) return errno;
  if (S_ISDIR(target.info.st_mode)) return EISDIR;
  if (isLink) {
    if (const int error = Locate(target.file.Get(), target.info, target)) return error;
  } else if (!hasEntry || !SameFile(entry, target.info)) {
    return EAGAIN;
  }
  if (PlantedByStranger(target.dirInfo, target.info.st_uid)) return EACCES;
  if (!S_ISREG(target.info.st_mode)) {
    target.kind = OutputTarget::kInPlace;
    return 0;
  }
  target.kind = OutputTarget::kRegularFile;
  // A write-protected file stays as it is, as a write in place would leave it.
  if (::faccessat(target.file.Get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) return errno;
  target.renameRefusal = ForeseenRenameRefusal(target);
  return 0;
}

int OpenTargetForWriting(const OutputTarget& target) {
  const int dirFd = target.dir.Get();
  Descriptor file(RetryInterrupted([&] {
    return ::openat(dirFd, target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  }));
  if (!file) return -1;
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) return -1;
  if (!SameFile(info, target.info)) {
    errno = EAGAIN;
    return -1;
  }
  return file.Release();
}

}  // namespace Mivo
