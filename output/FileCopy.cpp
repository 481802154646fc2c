// SPDX-License-Identifier: MIT
#include "output/FileCopy.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "output/Descriptor.h"

namespace Mivo {

namespace {

// Blocks the signals a user sends to end a program for as long as it lives; they arrive, as
// they would have, when it goes.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

int WriteAt(int to, const char* bytes, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t done = RetryInterrupted([&] { return ::pwrite(to, bytes, n, at); });
    if (done < 0) return errno;
    bytes += done;
    n -= static_cast<std::size_t>(done);
    at += done;
  }
  return 0;
}

int Copy(int from, std::uint64_t size, int to, char* buffer, std::size_t bufferSize) {
  off_t at = 0;
  // In the kernel where it can (the same file system); through the buffer where it cannot.
  while (static_cast<std::uint64_t>(at) < size) {
    off_t in = at, out = at;
    const ssize_t n = RetryInterrupted([&] {
      return ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - at), 0);
    });
    if (n <= 0) break;
    at += n;
  }
  while (static_cast<std::uint64_t>(at) < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, size - at));
    const ssize_t n = RetryInterrupted([&] { return ::pread(from, buffer, want, at); });
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the staged content is shorter than was written
    if (const int error = WriteAt(to, buffer, static_cast<std::size_t>(n), at)) return error;
    at += n;
  }
  return 0;
}

}  // namespace

int CopyOverLocked(int from, std::uint64_t size, int to, char* buffer, std::size_t bufferSize) {
  if (RetryInterrupted([&] { return ::flock(to, LOCK_EX); }) != 0) return errno;
  const HeldSignals held;
  // A full disk then leaves the file as it was.
  if (const int error = ReserveRoom(to, size)) return error;
  if (const int error = Copy(from, size, to, buffer, bufferSize)) return error;
  if (RetryInterrupted([&] { return ::ftruncate(to, static_cast<off_t>(size)); }) != 0)
    return errno;
  return 0;
}

}  // namespace Mivo
