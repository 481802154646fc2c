// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace Mivo::Translate {

// The supervisor's stop signals, SIGINT, SIGTERM, SIGHUP and SIGQUIT: a handler notes each and
// wakes the supervisor's wait through a pipe. System calls are not restarted after them, so that
// a supervisor blocked anywhere (a full pipe, a terminal that takes no more) comes back to
// clean up. SIGPIPE and SIGXFSZ are ignored: they come back as write errors.
void CatchStopSignals();

// The descriptor that becomes readable when a stop signal came.
int StopSignalDescriptor();

// The first stop signal that came, 0 for none; how many came.
int StopSignal();
int StopSignalCount();

// Ends the process by the first stop signal, as its default action would: the convention that
// lets a shell loop or xargs see that the run was stopped.
[[noreturn]] void ReRaiseStopSignal();

// Once the run's work is done: says "interrupted" and ends by the signal if one came, and
// otherwise gives the stop signals their default action back, so that one coming while the
// process exits (the sanitizers' leak check can take a while) still ends it by that signal
// instead of being noted and lost.
void EndStopSignals();

// Writes all of text to fd; gives up, answering false, when it fails or a stop signal came
// meanwhile.
bool WriteOut(int fd, const std::string& text);

}  // namespace Mivo::Translate
