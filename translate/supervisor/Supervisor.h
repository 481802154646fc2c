// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "translate/cli/Arguments.h"

namespace Mivo::Translate {

// Runs the command line's jobs in worker processes and reports: starts the workers, hands them
// the files one after another, stops a worker that reads or builds for longer than --timeout or
// with more memory than --max-memory (never one that writes), replaces a worker that crashed or
// was stopped, prints each file's lines and writes the --report. A stop signal stops the
// readers, interrupts the writers and, once they gave up, ends the process by that signal.
// commandLine is the program's argv, handed to the workers. Answers the exit status: 0, 1 when a
// file failed, 3 when every file was written but a check failed under --fail-on-check.
int Supervise(const Arguments& args, const std::vector<std::string>& commandLine,
              std::chrono::steady_clock::time_point start);

}  // namespace Mivo::Translate
