// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "translate/cli/Arguments.h"

namespace Mivo::Translate {

// Reads the input in a reader process, prepares it as the plug-in asks, streams it to the
// plug-in and reports on standard error what was done (unless quiet). Throws on failure, having
// written nothing for a model that yields no triangles; HostModel::Interrupted when a signal
// stopped it. On a failure of a per-part run, kept names the files written before it.
void Translate(const Arguments& args, std::chrono::steady_clock::time_point start,
               std::vector<std::string>& kept);

}  // namespace Mivo::Translate
