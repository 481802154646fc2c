// SPDX-License-Identifier: MIT
#include "output/TemporaryFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "output/Descriptor.h"

namespace Mivo {

namespace {

// Bounds the retries of both naming loops, which draw again only when a name is already taken.
constexpr int kAttempts = 100;
// The longest result is 1 + 200 + 1 + 16 + 4 = 222 bytes, within the usual 255-byte limit on a
// name.
constexpr std::size_t kNameKept = 200;  // of the file's name, so that any name leaves room

// Whether an unnamed file can be given a name later: through /proc, which needs no privilege.
bool CanNameUnnamedFiles() {
  // Checked once per process; later calls reuse the first answer.
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// ".model.stl.1f2e3d4c5b6a7980.tmp": 64 bits from the system's random source, so that no name
// seen tells the next.
int RandomName(const std::string& name, std::string& result) {
  std::uint64_t bits = 0;
  // getrandom may give fewer bytes than asked, so the loop goes on from `got` until all eight are
  // filled.
  for (std::size_t got = 0; got < sizeof bits;) {
    const ssize_t n = RetryInterrupted(
        [&] { return ::getrandom(reinterpret_cast<char*>(&bits) + got, sizeof bits - got, 0); });
    if (n < 0) return errno;
    got += static_cast<std::size_t>(n);
  }
  // Sixteen hex digits, zero-padded, and the terminating null.
  char number[17];
  std::snprintf(number, sizeof number, "%016llx", static_cast<unsigned long long>(bits));
  result = "." + name.substr(0, kNameKept) + "." + number + ".tmp";
  return 0;
}

// Whether O_TMPFILE failed because the file system (or kernel) cannot make unnamed files.
bool Unsupported(int error) {
  // A kernel that does not know O_TMPFILE sees a directory opened for writing and answers EISDIR.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

int CreateNamedTemporaryFile(int dir, const std::string& name, std::string& tempName) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate;
    if (const int error = RandomName(name, candidate)) {
      errno = error;
      return -1;
    }
    const int fd = RetryInterrupted([&] {
      return ::openat(dir, candidate.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    });
    if (fd >= 0) {
      tempName = candidate;
      return fd;
    }
    // O_EXCL makes a taken name fail with EEXIST instead of opening what is there; another error
    // would not change with the name, so it ends the loop.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int CreateTemporaryFile(int dir, const std::string& name, mode_t mode, std::string& tempName) {
  // Callers tell an unnamed file from a named one by whether this is empty, so an old value must
  // not survive.
  tempName.clear();
  if (CanNameUnnamedFiles()) {
    const int fd =
        RetryInterrupted([&] { return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
    // A failure such as EACCES or ENOSPC is answered as it is, without trying the named way.
    if (fd >= 0 || !Unsupported(errno)) return fd;
  }
  return CreateNamedTemporaryFile(dir, name, tempName);
}

int LinkTemporaryFile(int fd, int dir, const std::string& name) {
  // Without AT_SYMLINK_FOLLOW, linkat would link a symbolic link itself and not the file it leads
  // to.
  return ::linkat(AT_FDCWD, DescriptorPath(fd).text, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

int NameTemporaryFile(int fd, int dir, const std::string& name, std::string& tempName) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate;
    if (const int error = RandomName(name, candidate)) return error;
    const int error = LinkTemporaryFile(fd, dir, candidate);
    if (error == 0) tempName = candidate;
    // Success leaves here too, with 0; only a taken name goes round again.
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int CreateStagingFile() {
  const Descriptor dir(
      RetryInterrupted([] { return ::open(P_tmpdir, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!dir) return -1;
  std::string tempName;
  const int fd = CreateTemporaryFile(dir.Get(), "staging", 0600, tempName);
  // An unlinked file lives on until its last descriptor is closed, so `fd` stays usable.
  if (fd >= 0 && !tempName.empty()) ::unlinkat(dir.Get(), tempName.c_str(), 0);
  return fd;
}

}  // namespace Mivo
