// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "translate/cli/Arguments.h"
#include "translate/worker/Translation.h"

namespace Mivo::Translate {

// A file to convert, and whether it is left out as up to date.
struct PlannedJob {
  Job job;
  bool upToDate = false;
};

// The jobs of a command line, in the order given (a folder's files in name order). With -o,
// each input file goes into the directory by its base name, and each model file under an input
// folder by its path below the folder (the output directory itself is not searched). Throws
// UsageError when two inputs would write the same output, before anything is written.
std::vector<PlannedJob> PlanJobs(const Arguments& args);

// Makes the directories the jobs write into; throws std::system_error naming the one it could
// not make.
void MakeOutputDirectories(const std::vector<PlannedJob>& jobs);

}  // namespace Mivo::Translate
