// SPDX-License-Identifier: MIT
#include "translate/cli/Arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "translate/building/Units.h"

namespace Mivo::Translate {

namespace {

// Reads the command line into an Arguments value and throws UsageError, naming the option, for
// what it cannot accept. ParseArguments makes one pass over the words, where ValueOption fetches
// option values and the Parse functions check each value by itself. Rules that involve several
// options or the number of files wait until the pass is over, so the order of options does not
// matter to them. When an option is repeated, the later value replaces the earlier one.
UnitTypeEnum ParseUnit(const std::string& option, const std::string& name) {
  if (const std::optional<UnitTypeEnum> unit = UnitNamed(name)) return *unit;
  throw UsageError(option + ": unknown unit \"" + name + "\" (use mm, cm, m, in or ft)");
}

SignedAxis ParseAxis(const std::string& option, const std::string& name, const char* allowed) {
  const bool negative = !name.empty() && name[0] == '-';
  const std::string letter = negative ? name.substr(1) : name;
  // The letters x, y and z follow each other, so the distance from x is the axis index: "-y" gives
  // axis 1 with sign -1.
  if (letter.size() == 1 && std::strchr(allowed, letter[0]))
    return SignedAxis{letter[0] - 'x', negative ? -1 : 1};
  // The length of allowed tells which option is being read, and so which choices the message
  // lists.
  throw UsageError(option + ": unknown axis \"" + name + "\" (use " +
                   (std::strlen(allowed) == 2 ? "y or z" : "x, y or z, or -x, -y or -z") + ")");
}

// The whole text as a finite number above 0 and at most most; nothing for any other text.
std::optional<double> PositiveNumber(const std::string& text, double most = HUGE_VAL) {
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so a value left from an earlier call
  // would refuse a good number.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text such as "5mm". strtod also reads "inf" and "nan", which
  // isfinite turns away. With the default most there is no upper bound.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0.0 ||
      value > most)
    return std::nullopt;
  return value;
}

// Fractions are accepted, so "0.5" is half a second; 0 is refused and cannot stand for "no limit".
double ParseSeconds(const std::string& option, const std::string& text) {
  if (const std::optional<double> seconds = PositiveNumber(text)) return *seconds;
  throw UsageError(option + ": \"" + text + "\" is no number of seconds above 0");
}

// A size in bytes with an optional suffix K, M, G or T (powers of 1024).
std::uint64_t ParseSize(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  const std::string suffix = end;
  // The place in "KMGT" plus 1 is the power of 1024: G is found at 2 and gives 3. An unknown
  // letter gives npos, which wraps to 0 when 1 is added, and longer suffixes such as "GB" give 0
  // as well.
  const std::size_t power =
      suffix.empty() ? 0
      : suffix.size() == 1
          ? std::string("KMGT").find(static_cast<char>(std::toupper(suffix[0]))) + 1
          : 0;
  // Scales by 2 to the power of 10 for each step: "4G" is 4 times 2^30, or 4294967296, and "1.5K"
  // is 1536.
  const double bytes = std::ldexp(number, 10 * static_cast<int>(power));
  // Power 0 with a suffix present means that the suffix was not understood. The comparison with 1
  // is negated so that NaN fails too, and the upper bound keeps the value within 64 bits for the
  // cast below.
  if (end == text.c_str() || (!suffix.empty() && power == 0) || errno != 0 || !(bytes >= 1) ||
      bytes > 1e18)
    throw UsageError(option + ": \"" + text + "\" is no size (use bytes, or K, M, G or T)");
  return static_cast<std::uint64_t>(bytes);
}

// A whole number of 0 or more, as digits only.
std::uint64_t ParseLimit(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long count = std::strtoull(text.c_str(), &end, 10);
  // The first character must be a digit because strtoull would skip leading spaces and accept a
  // sign, turning "-1" into a huge count. A number too large for the type is caught through errno.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      errno != 0)
    throw UsageError(option + ": \"" + text + "\" is no whole number of 0 or more");
  return count;
}

// A number above 0, and at most most where that is finite.
double ParsePositive(const std::string& option, const std::string& text, double most = HUGE_VAL) {
  if (const std::optional<double> value = PositiveNumber(text, most)) return *value;
  std::string range = "no number above 0";
  // For --normal-tolerance the message ends in "no number above 0 and at most 90". The bound is
  // printed as an int, so a fractional one would lose its fraction in the text.
  if (most < HUGE_VAL) range += " and at most " + std::to_string(static_cast<int>(most));
  throw UsageError(option + ": \"" + text + "\" is " + range);
}

unsigned ParseCount(const std::string& option, const std::string& text) {
  // The bound also makes the cast to unsigned fit. Since the number is read as a double, "4e1"
  // passes as 40, while "2.5" falls through to the error, as does "0.5", so 1 is the smallest
  // count.
  if (const std::optional<double> value = PositiveNumber(text, 4096.0))
    if (*value == std::floor(*value)) return static_cast<unsigned>(*value);
  throw UsageError(option + ": \"" + text + "\" is no whole number from 1 to 4096");
}

// A format named by its extension, as "obj" or ".OBJ": lower case, without the dot.
std::string ParseFormat(const std::string& text) {
  // Only one leading dot is dropped. A lone "." is kept and then refused below for its dot, like
  // "tar.gz" or a path.
  std::string format = text.size() > 1 && text[0] == '.' ? text.substr(1) : text;
  for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (format.empty() || format.find_first_of("/.") != std::string::npos)
    throw UsageError("--format: \"" + text + "\" is no file extension (e.g. obj, step)");
  return format;
}

// The supervisor's private option for its workers: "JOBS,ANSWERS,PROGRESS", descriptors.
void ParseWorker(const std::string& text, Arguments& args) {
  // All three numbers must be there. The jobs and answers descriptors must not be negative; the
  // progress one may be.
  if (std::sscanf(text.c_str(), "%d,%d,%d", &args.workerJobs, &args.workerAnswers,
                  &args.workerProgress) != 3 ||
      args.workerJobs < 0 || args.workerAnswers < 0)
    throw UsageError("--worker is for the translator's own use");
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
class ValueOption {
 public:
  // Holds the caller's loop index by reference, so that taking a value from the next word also
  // moves the loop past it.
  ValueOption(int argc, const char* const* argv, int& i) : argc_(argc), argv_(argv), i_(i) {}
  // Whether the current word is this option; if so, its value is ready in Value. A match in the
  // two-word form advances the index, so a word must not be tested again after a match.
  bool Is(const char* name) {
    const std::string arg = argv_[i_];
    const std::size_t length = std::strlen(name);
    if (arg == name) {
      if (i_ + 1 == argc_) throw UsageError(std::string(name) + " needs a value (see --help)");
      // Takes the next word whatever it starts with, which lets "--model-up -z" and "--report -"
      // work.
      value_ = argv_[++i_];
      return true;
    }
    // The "=" must follow the name directly, so "--tolerance-relative=0.1" is not mistaken for
    // "--tolerance". An empty value, as in "--units=", counts as given and is left to the option's
    // parser.
    if (arg.compare(0, length, name) == 0 && arg.size() > length && arg[length] == '=') {
      value_ = arg.substr(length + 1);
      return true;
    }
    return false;
  }
  // Meaningful only after Is has answered true.
  const std::string& Value() const { return value_; }

 private:
  int argc_;
  const char* const* argv_;
  int& i_;
  std::string value_;
};

}  // namespace

// Expects the program's name in argv[0] and starts after it.
Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    ValueOption option(argc, argv, i);
    // An empty word is a file name too, and after "--" so is every word, which allows names that
    // begin with a dash.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);  // "-" too: standard input or output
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
    } else if (arg == "--check") {
      args.check = true;
    } else if (option.Is("--units")) {
      args.units = ParseUnit("--units", option.Value());
    } else if (option.Is("--model-units")) {
      args.modelUnits = ParseUnit("--model-units", option.Value());
    } else if (option.Is("--up")) {
      args.up = ParseAxis("--up", option.Value(), "yz");
    } else if (option.Is("--model-up")) {
      args.modelUp = ParseAxis("--model-up", option.Value(), "xyz");
    } else if (option.Is("--tolerance")) {
      args.tolerance = ParsePositive("--tolerance", option.Value());
    } else if (option.Is("--tolerance-relative")) {
      // A share of the model's diagonal, hence at most 1.
      args.relativeTolerance = ParsePositive("--tolerance-relative", option.Value(), 1.0);
    } else if (option.Is("--normal-tolerance")) {
      args.normalTolerance = ParsePositive("--normal-tolerance", option.Value(), 90.0);
    } else if (option.Is("--max-edge")) {
      args.maxEdge = ParsePositive("--max-edge", option.Value());
    } else if (option.Is("--max-facets")) {
      args.maxFacets = ParseLimit("--max-facets", option.Value());
    } else if (arg == "--include-hidden") {
      args.includeHidden = true;
    } else if (option.Is("--timeout")) {
      args.timeoutSeconds = ParseSeconds("--timeout", option.Value());
    } else if (option.Is("--max-memory")) {
      args.maxMemory = ParseSize("--max-memory", option.Value());
    } else if (arg == "--allow-outside-references") {
      args.allowOutsideReferences = true;
    } else if (option.Is("--output-dir") || option.Is("-o")) {
      args.outputDir = option.Value();
    } else if (option.Is("--jobs")) {
      args.jobs = ParseCount("--jobs", option.Value());
    } else if (option.Is("--threads")) {
      args.threads = ParseCount("--threads", option.Value());
    } else if (option.Is("--report")) {
      args.reportPath = option.Value();
    } else if (arg == "--skip-up-to-date") {
      args.skipUpToDate = true;
    } else if (arg == "--fail-on-check") {
      args.failOnCheck = true;
      // Failing on a check needs the check to be made, so this option switches on both.
      args.check = true;
    } else if (option.Is("--format")) {
      args.format = ParseFormat(option.Value());
    } else if (option.Is("--worker")) {
      ParseWorker(option.Value(), args);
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
  // Help and version need no files, so they return before the checks below. An unknown option or a
  // bad value has already thrown by now, even beside --help.
  if (args.help || args.version) return args;
  // A worker skips the checks on combinations of options. Without an output directory, any number
  // of files other than two leaves its inputs and output unset.
  if (args.IsWorker()) {
    // Its jobs come through the pipe; the files named tell it what it may touch.
    if (args.outputDir) {
      args.inputs = files;
    } else if (files.size() == 2) {
      args.inputs = {files[0]};
      args.output = files[1];
    }
    return args;
  }
  if (args.outputDir) {
    if (files.empty()) throw UsageError("expected the input models to write into -o (see --help)");
    // An empty name can arrive as "--output-dir=" or as an empty word after -o.
    if (args.outputDir->empty()) throw UsageError("-o needs a directory");
    args.inputs = files;
  } else {
    // The last of exactly two files is the output. Three or more are taken for several inputs
    // whose directory was forgotten, so the message points to -o.
    if (files.size() != 2)
      throw UsageError(files.size() > 2
                           ? "several inputs are written into a directory: give it with -o DIR"
                           : "expected an input model and an output STL file (see --help)");
    args.inputs = {files[0]};
    args.output = files[1];
  }
  // The first reader would use the stream up, leaving nothing for a second "-".
  if (std::count(args.inputs.begin(), args.inputs.end(), "-") > 1)
    throw UsageError("standard input (\"-\") can be read once");
  // Standard input has no file name whose extension could tell the format.
  if (std::count(args.inputs.begin(), args.inputs.end(), "-") && !args.format)
    throw UsageError("standard input (\"-\") needs --format to say what it holds");
  // Report lines and STL data would mix in one stream. With -o the models go into files, so
  // standard output is free for the report.
  if (args.reportPath && *args.reportPath == "-" && !args.outputDir && args.output == "-")
    throw UsageError("--report - needs standard output, where the STL goes");
  // The model's unit matters only for a conversion, and --units is what asks for one. The next
  // check does the same for the up axis.
  if (args.modelUnits && !args.units)
    throw UsageError("--model-units says what the model's unit is: it needs --units");
  if (args.modelUp && !args.up)
    throw UsageError("--model-up says which way the model is up: it needs --up");
  if (args.tolerance && args.relativeTolerance)
    throw UsageError("--tolerance and --tolerance-relative exclude each other");
  // One stream cannot hold a file for each part.
  if (!args.outputDir && args.output == "-" && args.perPart)
    throw UsageError("--per-part writes several files, not standard output");
  return args;
}

// A single string literal with static storage, so the caller must not free it. Option names,
// ranges and defaults are written out by hand here and have to be changed together with
// ParseArguments and the Arguments defaults. The --worker option is left out because it is private
// to the supervisor.
const char* UsageText() {
  return "Usage: mivo-translate [options] INPUT OUTPUT.stl\n"
         "   or: mivo-translate [options] INPUT... -o DIR\n"
         "\n"
         "Translates model files (STEP, IGES, BREP, OBJ, PLY, glTF, Collada, 3MF, OFF, STL,\n"
         "FBX, ...) into STL.\n"
         "OUTPUT \"-\" writes to standard output, INPUT \"-\" reads standard input (with\n"
         "--format). With -o, each input file, and each model file under an input folder,\n"
         "is written into DIR, keeping its path below the folder. Messages go to standard\n"
         "error.\n"
         "\n"
         "Options:\n"
         "  --ascii             write ASCII STL (default: binary)\n"
         "  --no-color          leave colours out of binary STL\n"
         "  --per-part          one file per part: OUTPUT_<part>.stl (default: one file)\n"
         "  --no-tessellation   keep polygons as they are; only triangles are written\n"
         "  --units UNIT        convert to mm, cm, m, in or ft from the model's own unit\n"
         "  --model-units UNIT  the model's unit, whatever the file states (default: what\n"
         "                      the file states; none for OBJ, PLY, OFF, STL)\n"
         "  --up AXIS           turn the model so that y or z is up (default: as the file is)\n"
         "  --model-up AXIS     the model's up axis, x, y, z, -x, -y or -z, whatever the file\n"
         "                      states (default: what the file states; none for OBJ, PLY, ...)\n"
         "  --check             tell for each part whether it is closed, with its volume\n"
         "  --tolerance D       solids (STEP, IGES, BREP) are tessellated so that no facet lies\n"
         "                      farther than D from the surface, in the unit written\n"
         "                      (default: 0.1)\n"
         "  --tolerance-relative R\n"
         "                      instead, no farther than R times the model's diagonal\n"
         "  --normal-tolerance DEG\n"
         "                      at most DEG degrees between neighbouring facets (default: 15)\n"
         "  --max-edge L        no facet edge longer than L (default: no limit)\n"
         "                      The plug-in's grid aspect ratio and smoothing have no effect\n"
         "                      on this host.\n"
         "  --max-facets N      refuse, before meshing, a solid model that would need more\n"
         "                      than N facets (default: 10000000; 0: no limit)\n"
         "  --include-hidden    write the parts that a CAD file marks hidden too\n"
         "  --timeout SECONDS   give up reading after this long (default: 600)\n"
         "  --max-memory SIZE   give up reading beyond this much memory, e.g. 4G (default:\n"
         "                      three quarters of the machine's memory, or the control\n"
         "                      group's limit when smaller)\n"
         "  -o, --output-dir DIR  write every input into DIR\n"
         "  --jobs N            convert N files at once (default: the CPUs the process may\n"
         "                      use)\n"
         "  --threads N         meshing threads of each job (default: the CPUs divided\n"
         "                      among the jobs)\n"
         "  --report FILE       one JSON object a line for each input: what was written,\n"
         "                      failed or skipped (\"-\": standard output)\n"
         "  --skip-up-to-date   leave an output that is newer than its input as it is\n"
         "  --fail-on-check     --check, and a part that is not closed or has degenerate\n"
         "                      facets fails the run (exit status 3)\n"
         "  --format EXT        the inputs' format, whatever their names say (needed for\n"
         "                      standard input), e.g. obj, glb, step\n"
         "  --allow-outside-references\n"
         "                      let the model refer to files outside its folder (default:\n"
         "                      such a model is refused)\n"
         "  -q, --quiet         print nothing but errors\n"
         "  -h, --help          print this help\n"
         "  --version           print the version\n"
         "\n"
         "exit status: 0 written, 1 failed, 2 wrong command line, 3 written but a check\n"
         "failed (--fail-on-check); a stop signal ends it by that signal\n";
}

}  // namespace Mivo::Translate
