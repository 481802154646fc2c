/*
 * Turns the command line into an Arguments record and holds the help text. ParseArguments walks
 * argv once and takes each argument as a file name, a flag or an option with a value. OptionValue
 * extracts such a value, in either spelling, and ParseUnit or ParsePositive then checks it. Rules
 * that involve several arguments are tested after the walk, when all of them are known. Whatever
 * is refused ends in a UsageError, so a caller gets either a complete record or a message to
 * print.
 */
#include "translate/Arguments.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Mivo::Translate {

namespace {

struct UnitSpelling {
  const char* name;
  UnitTypeEnum unit;
};

// ParseUnit and UnitName both read this table, so a unit added here can be both parsed and
// printed. The error text in ParseUnit and the help text list the units separately and have to be
// changed along with it.
constexpr UnitSpelling kUnits[] = {
    {"mm", UnitMillimetre}, {"cm", UnitCentimetre}, {"m", UnitMetre},
    {"in", UnitInch},       {"ft", UnitFoot},
};

// The match is exact and case-sensitive: "mm" is found, "MM" throws.
UnitTypeEnum ParseUnit(const std::string& name) {
  for (const UnitSpelling& spelling : kUnits)
    if (name == spelling.name) return spelling.unit;
  throw UsageError("unknown unit \"" + name + "\" (use mm, cm, m, in or ft)");
}

// A number above 0, and at most most where that is finite, as an option's value.
double ParsePositive(const std::string& option, const std::string& text, double most = HUGE_VAL) {
  char* end = nullptr;
  // strtod stops at the first character it cannot use and leaves end there. For "0.5mm" it returns
  // 0.5 with end at the first "m", so the text is refused below.
  const double value = std::strtod(text.c_str(), &end);
  // Empty text needs its own test because end then points at the terminator, as after a full
  // parse. isfinite refuses "inf", "nan" and overflows such as "1e999"; a NaN would slip through
  // both comparisons.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value > most) {
    std::string range = "a number above 0";
    // Limits are shown as whole numbers: 90.0 appears as 90, and a fractional limit would lose its
    // fraction in the message.
    if (most < HUGE_VAL) range += " and at most " + std::to_string(static_cast<int>(most));
    throw UsageError(option + " needs " + range + ", not \"" + text + "\"");
  }
  return value;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; none for another argument.
std::optional<std::string> OptionValue(const char* name, int argc, const char* const* argv,
                                       int& i) {
  const std::string arg = argv[i];
  const std::size_t length = std::strlen(name);
  if (arg == name) {
    if (i + 1 == argc) throw UsageError(std::string(name) + " needs a value (see --help)");
    // Moves the caller's index on, so that the loop does not read the value as an argument of its
    // own. The value may begin with a dash: "--tolerance -1" gets as far as ParsePositive, which
    // refuses it.
    return std::string(argv[++i]);
  }
  // The "=" must follow the name directly. In "--tolerance-relative=0.5" the character after
  // "--tolerance" is "-", so the shorter option does not claim it. "--units=" yields an empty
  // value, not none.
  if (arg.compare(0, length, name) == 0 && arg.size() > length && arg[length] == '=')
    return arg.substr(length + 1);
  return std::nullopt;
}

}  // namespace

const char* UnitName(UnitTypeEnum unit) {
  for (const UnitSpelling& spelling : kUnits)
    if (unit == spelling.unit) return spelling.name;
  // Reached for a unit that the table does not list.
  return "?";
}

Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument are file names too. After "--" everything is, so a file
    // called "-part.obj" can be given.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--ascii") {
      args.ascii = true;
    } else if (arg == "--no-color") {
      args.noColor = true;
    } else if (arg == "--per-part") {
      args.perPart = true;
    } else if (arg == "--no-tessellation") {
      args.noTessellation = true;
    } else if (const auto unit = OptionValue("--units", argc, argv, i)) {
      // OptionValue moves i only when its name matches, so trying one option after another skips
      // nothing. If an option is repeated, the last value stays.
      args.units = ParseUnit(*unit);
    } else if (const auto unit = OptionValue("--model-units", argc, argv, i)) {
      args.modelUnits = ParseUnit(*unit);
    } else if (const auto value = OptionValue("--tolerance", argc, argv, i)) {
      args.tolerance = ParsePositive("--tolerance", *value);
    } else if (const auto value = OptionValue("--tolerance-relative", argc, argv, i)) {
      args.relativeTolerance = ParsePositive("--tolerance-relative", *value, 1.0);
    } else if (const auto value = OptionValue("--normal-tolerance", argc, argv, i)) {
      args.normalTolerance = ParsePositive("--normal-tolerance", *value, 90.0);
    } else if (const auto value = OptionValue("--max-edge", argc, argv, i)) {
      args.maxEdge = ParsePositive("--max-edge", *value);
    } else if (arg == "--quiet" || arg == "-q") {
      args.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else {
      throw UsageError("unknown option \"" + arg + "\" (see --help)");
    }
  }
  // Comes before the checks below, so "--help" works without files; input and output then stay
  // empty. An unknown option beside it has already thrown in the loop.
  if (args.help || args.version) return args;
  if (args.tolerance && args.relativeTolerance)
    throw UsageError("--tolerance and --tolerance-relative exclude each other");
  if (files.size() != 2)
    throw UsageError("expected an input model and an output STL file (see --help)");
  // Only the order tells the two files apart, and options may stand before, between or after them.
  args.input = files[0];
  args.output = files[1];
  return args;
}

// Nothing ties this text to the parser, so a changed option or limit must be changed here as well.
// The parser does not fill in the defaults 0.1 and 15: a tolerance not given stays empty in
// Arguments.
const char* UsageText() {
  return "usage: mivo-translate [options] INPUT OUTPUT.stl\n"
         "\n"
         "Translates a model file (OBJ, PLY, glTF, Collada, 3MF, OFF, STL, FBX, ...) into STL.\n"
         "\n"
         "options:\n"
         "  --ascii            write ASCII STL (default: binary)\n"
         "  --no-color         leave colours out of binary STL\n"
         "  --per-part         one file per part: OUTPUT_<part>.stl (default: one file)\n"
         "  --no-tessellation  keep polygons as they are; only triangles are written\n"
         "  --units UNIT       convert to mm, cm, m, in or ft from the model's own unit,\n"
         "                     where its format states one (glTF, Collada, FBX, STEP, IGES)\n"
         "  --model-units UNIT the unit the model's numbers are in, whatever the file says\n"
         "\n"
         "tessellation of solids (STEP, IGES, BREP), in the output's unit:\n"
         "  --tolerance D      no facet farther than D from the surface (default 0.1)\n"
         "  --tolerance-relative R\n"
         "                     no facet farther than R times the model's diagonal\n"
         "  --normal-tolerance DEG\n"
         "                     at most DEG degrees between neighbouring facets (default 15)\n"
         "  --max-edge L       no facet edge longer than L (default: no limit)\n"
         "  The plug-in's grid aspect ratio and smoothing have no effect on this host.\n"
         "\n"
         "  -q, --quiet        print nothing on success\n"
         "  -h, --help         print this help\n"
         "  --version          print the version\n";
}

}  // namespace Mivo::Translate
