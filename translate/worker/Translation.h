// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include "translate/cli/Arguments.h"
#include "translate/report/Report.h"

namespace Mivo::Translate {

// One file to convert.
struct Job {
  std::string input;   // "-": standard input
  std::string output;  // the STL file, or the name the parts' files are made from; "-": standard
                       // output
};

// A file's whole job in this process: reads the input, prepares it as the plug-in asks, streams
// it to the plug-in and answers what was done, or what failed (nothing written for a model
// that yields no triangles). Calls writing just before the first byte may be written: from
// then on the job must not be killed, only interrupted (HostModel::RequestInterruption), so
// that the plug-in gives up the file it writes cleanly.
FileReport TranslateFile(const Arguments& args, const Job& job,
                         const std::function<void()>& writing);

}  // namespace Mivo::Translate
