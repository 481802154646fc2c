// SPDX-License-Identifier: MIT
// Reads, builds and writes one model in this one process, as a worker of mivo-translate does its
// file, without the supervisor and the worker's process around it: what the batch benchmark
// measures a call of the translator against.
//   mivo-batch-in-process [mivo-translate options] INPUT OUTPUT.stl

#include <iostream>

#include "translate/cli/Arguments.h"
#include "translate/report/Report.h"
#include "translate/worker/Translation.h"

int main(int argc, char** argv) {
  using namespace Mivo::Translate;
  try {
    const Arguments args = ParseArguments(argc, argv);
    if (args.IsBatch() || args.inputs.size() != 1) {
      std::cerr << "usage: mivo-batch-in-process [options] INPUT OUTPUT.stl\n";
      return 2;
    }
    const FileReport report = TranslateFile(args, Job{args.inputs.front(), args.output}, [] {});
    if (report.status != FileReport::Status::Written) {
      PrintFailure(std::cerr, report);
      return 1;
    }
    if (!args.quiet) PrintFileReport(std::cerr, report);
    return 0;
  } catch (const UsageError& error) {
    PrintError(std::cerr, error.what());
    return 2;
  } catch (const std::exception& error) {
    PrintError(std::cerr, error.what());
    return 1;
  }
}
