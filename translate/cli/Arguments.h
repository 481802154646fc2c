// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Enums.h"
#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// What the user asked for on the command line.
struct Arguments {
  // The single-file form: one input and its output ("-": standard output). With outputDir,
  // every input (a file or a folder of model files, "-": standard input) is written into it.
  std::vector<std::string> inputs;
  std::string output;
  std::optional<std::string> outputDir;
  unsigned jobs = 0;     // workers at once; 0: the CPUs the process may use
  unsigned threads = 0;  // each job's meshing threads; 0: the CPUs divided among the jobs
  std::optional<std::string> reportPath;  // JSON Lines, one object per input; "-": standard output
  bool skipUpToDate = false;              // an output newer than its input is left as it is
  bool failOnCheck = false;               // a part that fails the check fails the run (status 3)
  std::optional<std::string> format;      // the inputs' format by extension, e.g. "obj"
  bool ascii = false;
  bool noColor = false;
  bool perPart = false;
  bool noTessellation = false;
  std::optional<UnitTypeEnum> units;       // the unit written
  std::optional<UnitTypeEnum> modelUnits;  // the model's unit, whatever the file says
  std::optional<SignedAxis> up;            // the up axis written
  std::optional<SignedAxis> modelUp;       // the model's up axis, whatever the file says
  bool check = false;
  double timeoutSeconds = 600.0;
  std::optional<std::uint64_t> maxMemory;  // bytes; default: three quarters of the machine's
  // How solids are tessellated: --tolerance, --tolerance-relative, --normal-tolerance (degrees)
  // and --max-edge.
  std::optional<double> tolerance, relativeTolerance, normalTolerance, maxEdge;
  bool allowOutsideReferences = false;     // a model may refer to files outside its folder
  std::optional<std::uint64_t> maxFacets;  // --max-facets; 0: no limit
  bool includeHidden = false;              // parts a CAD file marks hidden are written too
  bool quiet = false;
  bool help = false;
  bool version = false;
  // A worker process of the supervisor's: the descriptors it takes jobs from and answers on.
  // It is given the supervisor's command line: inputs and outputs are the user's, unchecked.
  int workerJobs = -1, workerAnswers = -1;
  int workerProgress = -1;  // a terminal for a long read's progress; -1: none
  bool IsWorker() const { return workerJobs >= 0; }
  bool IsBatch() const { return outputDir.has_value(); }
};

// A command line that cannot be run; what() says why in plain words.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv; --help and --version need no file names. Throws UsageError.
Arguments ParseArguments(int argc, const char* const* argv);

// The --help text.
const char* UsageText();

}  // namespace Mivo::Translate
