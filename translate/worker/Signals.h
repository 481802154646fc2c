// SPDX-License-Identifier: MIT
#pragma once

namespace Mivo::Translate {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop a run: they are blocked from the start and taken when
// the host is ready for them, so that the file being written is given up cleanly. SIGPIPE and
// SIGXFSZ are ignored, so that their causes come back as write errors with the system's reason.

// Blocks the stop signals and ignores SIGPIPE and SIGXFSZ. Call first, before any thread exists.
void BlockStopSignals();

// Takes a pending stop signal, without waiting: its number, or 0 when none came.
int TakePendingStopSignal();

// From now on, awaits the stop signals on a thread of their own, which asks the host model to
// stop (HostModel::RequestInterruption); a second one ends the process at once. Reader
// processes are forked before this, while the process has one thread.
void AwaitStopSignalsOnAThread();

}  // namespace Mivo::Translate
