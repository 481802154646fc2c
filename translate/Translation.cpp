/*
 * Runs one translation from the parsed arguments to the printed report. The arguments become
 * consumer options, and the consumer's services then decide how the file is read, scaled and built
 * into the host model, which finally streams itself to the consumer. Failures leave as exceptions,
 * and the checks that can fail early stand before the costly steps. Reading and building share a
 * scope of their own, so that the imported arrays are gone when writing starts.
 */
#include "translate/Translation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "consumer/STLConsumer.h"
#include "hostmodel/Model.h"
#include "translate/Errors.h"
#include "translate/ModelBuilder.h"
#include "translate/ModelReader.h"
#include "translate/Paths.h"
#include "translate/Report.h"
#include "translate/Units.h"
#include "translate/WrittenFiles.h"

namespace Mivo::Translate {

namespace {

// Options that were not given on the command line keep the consumer's defaults. Tessellation
// settings are touched only when the options supply them.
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
    // Passes the present value back with the flag off, so the number stays and just its use is
    // disabled. As this comes after the absolute tolerance, the relative one wins when both are
    // given.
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

// Fails before a possibly long read when the output could not be written anyway, in the words
// the plug-in would use.
void CheckOutputDirectory(const std::string& output) {
  const std::string directory = DirectoryOf(output);
  struct stat info;
  int error = 0;
  if (::stat(directory.c_str(), &info) != 0) {
    // Saved at once, as later calls may overwrite errno.
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    // stat succeeded here and left no error, so the reason is set by hand.
    error = ENOTDIR;
  } else if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  if (error) ThrowFileError(output, FileErrorOpenForWriteFailed, error);
}

std::string NoTrianglesMessage(const Arguments& args, const PolygonCounts& polygons) {
  std::string message = "\"" + args.input + "\" has no triangles to write";
  // The hint appears only when larger polygons exist and the user turned tessellation off;
  // otherwise the cause lies elsewhere.
  if (polygons.larger > 0 && args.noTessellation)
    message += " (its polygons have more than three corners and --no-tessellation keeps them so)";
  return message;
}

// What the reader is asked for, as the consumer's services say (and what only this host knows:
// the share of the model's size that stands in for a tolerance, the file's true unit).
ReadOptions ReadOptionsFor(const ModelingServiceSettings& services, const Arguments& args) {
  ReadOptions read;
  read.triangulate = services.WantVornTessellation();
  if (const VornTessellationSettings* tessellation = services.TessellationSettings()) {
    // Overwritten by each getter below, so it must be tested before the next one is called.
    bool enabled = false;
    const double tolerance = tessellation->SurfaceTolerance(enabled);
    // A disabled or non-positive tolerance is not passed on, which leaves the reader's default in
    // force.
    if (enabled && tolerance > 0.0) read.tessellation.tolerance = tolerance;
    // Taken from the arguments, because SetOptions gave the consumer no more than a switched-off
    // absolute tolerance.
    if (args.relativeTolerance) read.tessellation.relativeTolerance = *args.relativeTolerance;
    read.tessellation.normalToleranceDegrees = tessellation->NormalTolerance();
    const double maxEdge = tessellation->MaxEdgeLength(enabled);
    if (enabled && maxEdge > 0.0) read.tessellation.maxEdge = maxEdge;
  }
  const UnitScaleSettings* units = services.UnitScaleSettings();
  if (units && units->WantUnitScale() && units->UnitScaleType() == UnitScaleToConstantUnit)
    read.outputUnitInMetres = MetresPer(units->ConstantTargetUnit());
  if (args.modelUnits) read.modelUnitInMetres = MetresPer(*args.modelUnits);
  // Progress goes to a terminal only, so redirected error output stays free of it.
  read.showProgress = !args.quiet && ::isatty(STDERR_FILENO);
  return read;
}

}  // namespace

void Translate(const Arguments& args, std::chrono::steady_clock::time_point start) {
  STLConsumerOptions options;
  SetOptions(args, options);
  // Comes before the consumer is made and the input is read, so a bad output path costs no
  // waiting.
  CheckOutputDirectory(args.output);
  STLConsumer consumer(UTF16String(UTF8String(args.output)), &options);
  // The reader and the builder follow what the consumer asks for here, not the command line
  // directly.
  const ModelingServiceSettings& services = *consumer.CustomizedServices();

  HostModel::Model model;
  UnitScale units;
  std::string tessellation;
  {
    // Freed before writing: the host model holds its own copy.
    ImportedModel imported(std::make_unique<HeapStorage>());
    ReaderFor(args.input).Read(args.input, ReadOptionsFor(services, args), imported);
    units = UnitScaleFor(imported.unitInMetres, imported.declaredUnitInMetres, services);
    if (imported.tessellated)
      tessellation =
          DeviationNote(imported.tessellated->deviation, imported.tessellated->tolerance);
    const ModelSummary summary = BuildModel(imported, services, units.factor, args.input, model);
    // Counts three-cornered polygons alone, so a model of quads also ends here. Thrown before
    // model.Translate, so nothing has been streamed to the consumer yet.
    if (summary.polygons.triangles == 0)
      throw std::runtime_error(NoTrianglesMessage(args, summary.polygons));
  }

  std::optional<DirectorySnapshot> before;
  // One file per part means that the names are not known here. The directory is recorded before
  // writing, and the files that changed since are taken as the output.
  if (args.perPart) before.emplace(DirectoryOf(args.output));
  model.Translate(consumer);
  // Quiet skips the reading back of the files as well as the report; errors have already been
  // thrown by now.
  if (args.quiet) return;

  std::vector<StlFileFacts> files;
  if (before) {
    const std::size_t slash = args.output.find_last_of('/');
    // Keeps the path as the user typed it: out/a.stl gives out/, and a.stl gives an empty prefix
    // rather than ./.
    const std::string prefix = slash == std::string::npos ? "" : args.output.substr(0, slash + 1);
    for (const std::string& name : before->ChangedFiles())
      files.push_back(ReadStlFileFacts(prefix + name, args.ascii));
  } else {
    files.push_back(ReadStlFileFacts(args.output, args.ascii));
  }
  // Counted from the caller's start time, on a clock that system time changes do not affect.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PrintReport(std::cout, units.description, tessellation, files, seconds);
}

}  // namespace Mivo::Translate
