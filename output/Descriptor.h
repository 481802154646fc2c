// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace Mivo {

// Runs a system call again for as long as a signal interrupts it (-1 with EINTR), so that a host
// whose signal handlers do not restart calls sees no failure of ours.
template <class Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// The name under /proc by which a descriptor's file can be opened, linked or read without
// privilege, whatever the descriptor was opened for.
struct DescriptorPath {
  explicit DescriptorPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32];
};

// Takes room for the first `bytes` of fd's file without changing its size, so that a full disk
// is found now; answers 0, or errno. A file system that cannot reserve room is simply written.
inline int ReserveRoom(int fd, std::uint64_t bytes) {
  if (bytes == 0 || RetryInterrupted([&] {
                      return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
                    }) == 0)
    return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// Owns one file descriptor, or none (-1), and closes it when destroyed.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes the answer.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    // Linux releases the descriptor even when close reports EINTR: it is never closed twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace Mivo
