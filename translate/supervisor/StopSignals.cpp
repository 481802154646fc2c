// SPDX-License-Identifier: MIT
#include "translate/supervisor/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

namespace Mivo::Translate {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kStoppingWaitMilliseconds = 200;

std::atomic<int> first{0};
std::atomic<int> count{0};
int wakeRead = -1, wakeWrite = -1;

void Note(int signal) {
  const int saved = errno;
  int none = 0;
  first.compare_exchange_strong(none, signal);
  count.fetch_add(1);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

void CatchStopSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = ends[0];
    wakeWrite = ends[1];
  }
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int StopSignalDescriptor() {
  return wakeRead;
}

int StopSignal() {
  return first.load();
}

int StopSignalCount() {
  return count.load();
}

void ReRaiseStopSignal() {
  const int signal = first.load();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // SIGQUIT's default may have been turned off by a core limit; it still ends the process.
  std::_Exit(128 + signal);
}

void EndStopSignals() {
  for (const int signal : kStopSignals) ::signal(signal, SIG_DFL);
  // One that came before its default was back.
  if (StopSignal()) {
    WriteOut(STDERR_FILENO, "mivo-translate: interrupted\n");
    ReRaiseStopSignal();
  }
}

bool WriteOut(int fd, const std::string& text) {
  const char* at = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    // Once stopping, a reader that takes nothing (a full pipe) does not hold the run up.
    pollfd ready{fd, POLLOUT, 0};
    if (StopSignal() && ::poll(&ready, 1, kStoppingWaitMilliseconds) <= 0) return false;
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR && !StopSignal()) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace Mivo::Translate
