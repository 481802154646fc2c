// SPDX-License-Identifier: MIT
#include "translate/worker/Translation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "consumer/STLConsumer.h"
#include "hostmodel/Model.h"
#include "translate/building/Axes.h"
#include "translate/building/ModelBuilder.h"
#include "translate/building/Units.h"
#include "translate/model/Errors.h"
#include "translate/model/ModelReader.h"
#include "translate/model/Paths.h"
#include "translate/report/PartCheck.h"
#include "translate/report/Report.h"
#include "translate/report/WrittenFiles.h"
#include "translate/worker/ReaderProcess.h"
#include "translate/worker/Signals.h"

namespace Mivo::Translate {

namespace {

// Where the plug-in writes standard output in place.
constexpr char kStandardOutput[] = "/dev/stdout";

void SetOptions(const Arguments& args, STLConsumerOptions& options) {
  options.SetWantBinary(!args.ascii);
  options.SetWantColor(!args.noColor);
  options.SetFileSaveMode(args.perPart ? STLConsumerOptions::FilePerPart
                                       : STLConsumerOptions::SingleFile);
  options.SetWantVornTessellation(!args.noTessellation);
  if (EditableVornTessellationSettings* tessellation = options.TessellationSettings()) {
    if (args.tolerance) tessellation->SetSurfaceTolerance(*args.tolerance, true);
    // No absolute tolerance: this host then takes a share of the model's size.
    bool enabled = false;
    if (args.relativeTolerance)
      tessellation->SetSurfaceTolerance(tessellation->SurfaceTolerance(enabled), false);
    if (args.normalTolerance) tessellation->SetNormalTolerance(*args.normalTolerance);
    if (args.maxEdge) tessellation->SetMaxEdgeLength(*args.maxEdge, true);
  }
  if (args.units) {
    EditableUnitScaleSettings units;
    units.SetWantUnitScale(true);
    units.SetUnitScaleType(UnitScaleToConstantUnit);
    units.SetConstantTargetUnit(*args.units);
    options.SetUnitScaleSettings(&units);
  }
}

// What the reader is asked for, as the consumer's services say (and what only this host knows:
// the share of the model's size that stands in for a tolerance, the file's true unit).
ReadOptions ReadOptionsFor(const ModelingServiceSettings& services, const Arguments& args) {
  ReadOptions read;
  read.triangulate = services.WantVornTessellation();
  if (const VornTessellationSettings* tessellation = services.TessellationSettings()) {
    bool enabled = false;
    const double tolerance = tessellation->SurfaceTolerance(enabled);
    if (enabled && tolerance > 0.0) read.tessellation.tolerance = tolerance;
    if (args.relativeTolerance) read.tessellation.relativeTolerance = *args.relativeTolerance;
    read.tessellation.normalToleranceDegrees = tessellation->NormalTolerance();
    const double maxEdge = tessellation->MaxEdgeLength(enabled);
    if (enabled && maxEdge > 0.0) read.tessellation.maxEdge = maxEdge;
  }
  if (const std::optional<UnitTypeEnum> unit = TargetUnit(services))
    read.outputUnitInMetres = MetresPer(*unit);
  if (args.modelUnits) read.modelUnitInMetres = MetresPer(*args.modelUnits);
  if (!args.quiet && ::isatty(STDERR_FILENO)) read.progressDescriptor = STDERR_FILENO;
  return read;
}

// The files of a per-part run are named like the output with "_<part>" before its first
// ".stl": these are the directory, and the name's beginning and end around the part.
struct PartFiles {
  std::string directory, prefix, suffix;
};

PartFiles PartFilesOf(const std::string& output) {
  const std::size_t slash = output.find_last_of('/');
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  std::size_t at = name.size();
  for (std::size_t i = 0; i + 4 <= name.size(); ++i)
    if (name[i] == '.' && (name[i + 1] | 0x20) == 's' && (name[i + 2] | 0x20) == 't' &&
        (name[i + 3] | 0x20) == 'l') {
      at = i;
      break;
    }
  return {DirectoryOf(output), name.substr(0, at) + "_", name.substr(at)};
}

// Whether the directory holds a file of a per-part run that the caller may write over.
bool HoldsWritablePartFile(const PartFiles& files) {
  const DirectorySnapshot snapshot(files.directory, files.prefix, files.suffix);
  for (const std::string& name : snapshot.Names())
    if (::access((files.directory + "/" + name).c_str(), W_OK) == 0) return true;
  return false;
}

// Fails before a possibly long read when the output could not be written anyway, in the words
// the plug-in would use. The plug-in writes devices and pipes in place, and writes over a
// writable file in a directory that takes no new files.
void CheckOutputDirectory(const Arguments& args) {
  if (args.output == "-") return;
  struct stat info;
  if (::stat(args.output.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return;
  const std::string directory = DirectoryOf(args.output);
  int error = 0;
  if (::stat(directory.c_str(), &info) != 0) {
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
  } else if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    error = errno;
    const bool overExisting = args.perPart ? HoldsWritablePartFile(PartFilesOf(args.output))
                                           : ::access(args.output.c_str(), W_OK) == 0;
    if (error == EACCES && ::access(directory.c_str(), X_OK) == 0 && overExisting) error = 0;
  }
  if (error) ThrowFileError(args.output, FileErrorOpenForWriteFailed, error);
}

// Refuses, before reading, to write over the input: the same file under any name, through
// links, or standard output opened on it.
void RefuseWritingOverInput(const Arguments& args) {
  struct stat input, output;
  if (::stat(args.input.c_str(), &input) != 0 || !S_ISREG(input.st_mode)) return;
  const bool exists = args.output == "-" ? ::fstat(STDOUT_FILENO, &output) == 0
                                         : ::stat(args.output.c_str(), &output) == 0;
  if (exists && output.st_dev == input.st_dev && output.st_ino == input.st_ino)
    throw std::runtime_error("\"" + (args.output == "-" ? "standard output" : args.output) +
                             "\" is the input file \"" + args.input +
                             "\": refusing to write over it");
}

// From the file's coordinates to the output's: its unit scaled, its up axis turned as asked.
Transform FileToOutput(const Arguments& args, const ImportedModel& imported,
                       const ModelingServiceSettings& services, RunReport& report) {
  const std::optional<double> modelUnit = args.modelUnits
                                              ? std::optional<double>(MetresPer(*args.modelUnits))
                                          : imported.scaledOnReading ? imported.declaredUnitInMetres
                                                                     : imported.unitInMetres;
  const UnitScale units =
      UnitScaleFor(modelUnit, args.modelUnits.has_value(), imported.scaledOnReading, services);
  if (!units.description.empty()) report.notes.push_back("units: " + units.description);
  if (imported.tessellated)
    report.notes.push_back("deviation: " + DeviationNote(imported.tessellated->deviation,
                                                         imported.tessellated->tolerance));
  const std::string unitName = args.units  ? UnitName(*args.units)
                               : modelUnit ? UnitNameOf(*modelUnit)
                                           : "";
  report.volumeUnit = unitName.empty() ? "model units^3" : unitName + "^3";

  Transform rotation;
  if (args.up) {
    const std::optional<SignedAxis> from = args.modelUp ? args.modelUp : imported.up;
    if (!from) {
      report.notes.push_back(
          "axes: the model states no up axis; written as it is (--model-up "
          "says which way it is up)");
    } else {
      rotation = UpRotation(*from, *args.up);
      report.notes.push_back("axes: model " + AxisName(*from) + " up" +
                             (args.modelUp ? " (--model-up)" : "") + ", written " +
                             AxisName(*args.up) + " up");
    }
  }
  return Transform::Scale(units.factor) * rotation;
}

template <class T>
std::string Count(T n, const char* one, const char* many) {
  std::ostringstream text;
  text << n << " " << (n == 1 ? one : many);
  return text.str();
}

void NoteWhatWasLeftOut(const Arguments& args, const ImportNotes& notes, const FacetCounts& facets,
                        RunReport& report) {
  if (notes.cutShort)
    report.notes.push_back("warning: \"" + args.input +
                           "\" seems cut short: what it holds up to the cut was converted");
  for (const std::string& warning : notes.warnings) report.notes.push_back("warning: " + warning);
  if (facets.larger)
    report.notes.push_back("left out: " + Count(facets.larger, "polygon", "polygons") +
                           " of more than three corners, which STL does not hold" +
                           (args.noTessellation ? " (--no-tessellation keeps them whole)" : ""));
  if (notes.lines || notes.points) {
    std::string what = notes.lines ? Count(notes.lines, "line", "lines") : "";
    if (notes.points)
      what += (what.empty() ? "" : " and ") + Count(notes.points, "point", "points");
    report.notes.push_back("left out: " + what + ": STL holds only facets");
  }
  if (facets.nonFinite)
    report.notes.push_back("left out: " + Count(facets.nonFinite, "facet", "facets") +
                           " with a corner at an infinite or undefined position");
}

std::string NoTrianglesMessage(const Arguments& args, const FacetCounts& facets) {
  std::string message = "\"" + args.input + "\" has no triangles to write";
  if (facets.larger > 0 && args.noTessellation)
    message += " (its polygons have more than three corners and --no-tessellation keeps them so)";
  return message;
}

}  // namespace

void Translate(const Arguments& args, std::chrono::steady_clock::time_point start,
               std::vector<std::string>& kept) {
  STLConsumerOptions options;
  SetOptions(args, options);
  RefuseWritingOverInput(args);
  CheckOutputDirectory(args);
  const std::string output = args.output == "-" ? kStandardOutput : args.output;
  STLConsumer consumer(UTF16String(UTF8String(output)), &options);
  const ModelingServiceSettings& services = *consumer.CustomizedServices();
  const ReaderLimits limits{args.timeoutSeconds, args.maxMemory.value_or(DefaultMemoryLimit())};

  HostModel::Model model;
  RunReport report;
  ModelSummary summary;
  {
    // Freed before writing: the host model holds its own copy.
    const ImportedModel imported = ReadInChildProcess(ReaderFor(args.input), args.input,
                                                      ReadOptionsFor(services, args), limits);
    AwaitStopSignalsOnAThread();
    const std::uint64_t needed = HostModelBytes(imported);
    if (limits.memoryBytes && needed > limits.memoryBytes)
      throw std::runtime_error("\"" + args.input + "\" needs about " + ByteSize(needed) +
                               " once its instances are placed, more than the " +
                               ByteSize(limits.memoryBytes) + " allowed (--max-memory)");
    const Transform fileToOutput = FileToOutput(args, imported, services, report);
    summary = BuildModel(imported, services, fileToOutput, args.input, model);
    NoteWhatWasLeftOut(args, imported.notes, summary.facets, report);
    if (summary.facets.triangles == 0)
      throw std::runtime_error(NoTrianglesMessage(args, summary.facets));
  }

  const PartFiles partFiles = PartFilesOf(args.output);
  std::optional<DirectorySnapshot> before;
  if (args.perPart) before.emplace(partFiles.directory, partFiles.prefix, partFiles.suffix);
  const std::string prefix =
      args.output.find('/') == std::string::npos ? "" : partFiles.directory + "/";
  try {
    model.Translate(consumer);
  } catch (...) {
    if (before)
      for (const std::string& name : before->ChangedFiles()) kept.push_back(prefix + name);
    throw;
  }
  if (args.quiet) return;

  if (before) {
    for (const std::string& name : before->ChangedFiles())
      report.files.push_back(ReadStlFileFacts(prefix + name, args.ascii));
  } else if (args.output == "-") {
    report.files.push_back(StlFileFacts{"standard output", false, 0, 0});
  } else {
    report.files.push_back(ReadStlFileFacts(args.output, args.ascii));
  }
  if (args.check)
    for (const BuiltInstance& instance : summary.instances)
      report.checks.push_back(CheckPart(instance, args.ascii));
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PrintReport(std::cerr, report);
}

}  // namespace Mivo::Translate
