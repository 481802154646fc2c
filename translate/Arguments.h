#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "host/Enums.h"

namespace Mivo::Translate {

// What the user asked for on the command line.
struct Arguments {
  std::string input;
  std::string output;
  bool ascii = false;
  bool noColor = false;
  bool perPart = false;
  bool noTessellation = false;
  std::optional<UnitTypeEnum> units;
  std::optional<UnitTypeEnum> modelUnits;  // what the file's numbers are, whatever it declares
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

// The unit's option spelling, e.g. "mm".
const char* UnitName(UnitTypeEnum unit);

}  // namespace Mivo::Translate
