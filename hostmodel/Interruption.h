// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <exception>

namespace Mivo::HostModel {

// Thrown by the model's next call to a consumer once an interruption was requested, so that the
// consumer gives up the file it is writing as it does for any host failure.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  const char* what() const noexcept override { return "interrupted"; }
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// Asks every model to stop at its next call; signal says why (a signal number, non-zero). Safe
// to call from any thread at any time.
void RequestInterruption(int signal);

// The signal of the interruption asked for, 0 while none was.
inline std::atomic<int> interruptionSignal{0};
inline int InterruptionSignal() {
  return interruptionSignal.load(std::memory_order_relaxed);
}

[[noreturn]] void ThrowInterrupted(int signal);

// One relaxed load on the path of every call: cheap enough for the per-polygon calls.
inline void ThrowIfInterrupted() {
  if (const int signal = InterruptionSignal()) ThrowInterrupted(signal);
}

}  // namespace Mivo::HostModel
