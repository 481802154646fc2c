// SPDX-License-Identifier: MIT
#include "output/OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "output/FileAttributes.h"
#include "output/PathWalk.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace Mivo {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name; -1 for
// any other path. Known by name, so that they work where /proc is not mounted.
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

// Written where descriptor `fd` already points, at its offset or appending as it was opened; a
// reopen would fail for a pipe and truncate a file.
int AdoptDescriptor(int fd, OutputTarget& target) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH)) return EBADF;
  target.file.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!target.file) return errno;
  target.kind = OutputTarget::kOpenDescriptor;
  return 0;
}

// A rename over the file that is bound to fail, or that would open it to more users, found
// before anything is written.
int ForeseenRenameRefusal(const OutputTarget& target) {
  struct statx mount;
  if (::statx(target.file.Get(), "", AT_EMPTY_PATH, 0, &mount) == 0 &&
      (mount.stx_attributes_mask & mount.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return EBUSY;  // mounted over its name, as a container's bound files are
  const uid_t caller = ::geteuid();
  if ((target.dirInfo.st_mode & S_ISVTX) && caller != 0 && target.info.st_uid != caller &&
      target.dirInfo.st_uid != caller)
    return EPERM;
  if (!CanGiveGroup(target.info.st_gid) && GroupMatters(target.info.st_mode)) return EPERM;
  return 0;
}

}  // namespace

int ResolveOutputTarget(const std::string& path, OutputTarget& target) {
  const int named = DescriptorNamedBy(path);
  if (named >= 0) return AdoptDescriptor(named, target);
  WalkedPath walked;
  if (const int refused = WalkPath(path, walked)) return refused;
  if (walked.descriptor >= 0) return AdoptDescriptor(walked.descriptor, target);
  target.dir = std::move(walked.dir);
  target.dirInfo = walked.dirInfo;
  target.name = walked.name;
  if (!walked.file) {
    target.kind = OutputTarget::kNewFile;
    return 0;
  }
  target.file = std::move(walked.file);
  target.info = walked.info;
  if (S_ISDIR(target.info.st_mode)) return EISDIR;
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
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  // Reopened through its descriptor, so that it is the file that was vetted; by its name in the
  // directory that was vetted, not following a link, where /proc is not mounted.
  Descriptor file(
      RetryInterrupted([&] { return ::open(DescriptorPath(target.file.Get()).text, kFlags); }));
  if (!file && errno == ENOENT) {
    file.Reset(RetryInterrupted(
        [&] { return ::openat(target.dir.Get(), target.name.c_str(), kFlags | O_NOFOLLOW); }));
  }
  if (!file) return -1;
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) return -1;
  if (!SameFile(info, target.info)) {
    errno = EAGAIN;
    return -1;
  }
  // Removed meanwhile: what is written would be lost with it.
  if (S_ISREG(info.st_mode) && info.st_nlink == 0) {
    errno = ENOENT;
    return -1;
  }
  return file.Release();
}

}  // namespace Mivo
