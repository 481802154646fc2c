// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "translate/cli/Arguments.h"
#include "translate/worker/Translation.h"

namespace Mivo::Translate {

// What a worker answers, besides its reports, when it is about to write: from then on it is
// interrupted, not killed.
constexpr char kWritingFrame[] = "writing";

// A job as the supervisor sends it, and back.
std::string JobText(const Job& job);
Job JobFromText(const std::string& text);

// A worker process's life: takes jobs from args.workerJobs until the supervisor closes it,
// does each, and answers on args.workerAnswers (kWritingFrame, then the file's report as
// JSON). Ends after a job that a stop signal interrupted. Answers the exit status.
int RunWorker(const Arguments& args);

}  // namespace Mivo::Translate
