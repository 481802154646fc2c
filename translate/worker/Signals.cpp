// SPDX-License-Identifier: MIT
#include "translate/worker/Signals.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>
#include <thread>

#include "hostmodel/Interruption.h"

namespace Mivo::Translate {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

void AwaitSignals(sigset_t set) {
  int signal = 0;
  if (sigwait(&set, &signal) != 0) return;
  HostModel::RequestInterruption(signal);
  // The user insists: the default action, now.
  if (sigwait(&set, &signal) != 0) return;
  ::signal(signal, SIG_DFL);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

}  // namespace

void AwaitStopSignalsOnAThread() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(AwaitSignals, set).detach();
}

}  // namespace Mivo::Translate
