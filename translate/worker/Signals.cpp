// SPDX-License-Identifier: MIT
#include "translate/worker/Signals.h"

#include <signal.h>

#include <atomic>

#include "hostmodel/Interruption.h"

namespace Mivo::Translate {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only what is safe in a handler: a lock-free store, signal and raise.
void OnStopSignal(int signal) {
  if (HostModel::InterruptionSignal() == 0) {
    HostModel::RequestInterruption(signal);
    return;
  }
  // The user insists: the default action, as soon as the handler returns and unblocks it.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void HandleStopSignals() {
  static_assert(std::atomic<int>::is_always_lock_free);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Calls the readers make go on where they were; the next call into the model ends the job.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace Mivo::Translate
