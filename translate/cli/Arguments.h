// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/Enums.h"
#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// What the user asked for on the command line.
struct Arguments {
  std::string input;
  std::string output;  // "-": standard output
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
  bool quiet = false;
  bool help = false;
  bool version = false;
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
