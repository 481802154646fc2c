// SPDX-License-Identifier: MIT
#include "hostmodel/Interruption.h"

namespace Mivo::HostModel {

// Holds the two ends of an interruption: the request stores the signal that ThrowIfInterrupted
// polls, and ThrowInterrupted turns it into an exception carrying that signal.
void RequestInterruption(int signal) {
  interruptionSignal.store(signal, std::memory_order_relaxed);
}

void ThrowInterrupted(int signal) {
  throw Interrupted(signal);
}

}  // namespace Mivo::HostModel
