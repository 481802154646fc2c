#include "translate/Arguments.h"

#include <cstring>
#include <vector>

namespace Mivo::Translate {

namespace {

struct UnitSpelling {
  const char* name;
  UnitTypeEnum unit;
};

constexpr UnitSpelling kUnits[] = {
    {"mm", UnitMillimetre}, {"cm", UnitCentimetre}, {"m", UnitMetre},
    {"in", UnitInch},       {"ft", UnitFoot},
};

UnitTypeEnum ParseUnit(const std::string& name) {
  for (const UnitSpelling& spelling : kUnits)
    if (name == spelling.name) return spelling.unit;
  throw UsageError("unknown unit \"" + name + "\" (use mm, cm, m, in or ft)");
}

}  // namespace

const char* UnitName(UnitTypeEnum unit) {
  for (const UnitSpelling& spelling : kUnits)
    if (unit == spelling.unit) return spelling.name;
  return "?";
}

Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
    } else if (arg == "--units") {
      if (i + 1 == argc) throw UsageError("--units needs a unit (mm, cm, m, in or ft)");
      args.units = ParseUnit(argv[++i]);
    } else if (arg.rfind("--units=", 0) == 0) {
      args.units = ParseUnit(arg.substr(std::strlen("--units=")));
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
  if (args.help || args.version) return args;
  if (files.size() != 2)
    throw UsageError("expected an input model and an output STL file (see --help)");
  args.input = files[0];
  args.output = files[1];
  return args;
}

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
         "                     where its format states one (glTF, Collada, FBX)\n"
         "  -q, --quiet        print nothing on success\n"
         "  -h, --help         print this help\n"
         "  --version          print the version\n";
}

}  // namespace Mivo::Translate
