// SPDX-License-Identifier: MIT
#include "translate/worker/Translation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "consumer/STLConsumer.h"
#include "hostmodel/Interruption.h"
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
#include "translate/worker/ConsumerWatch.h"
#include "translate/worker/Limits.h"
#include "translate/worker/Readers.h"
#include "translate/worker/StagedInput.h"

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
  // Without tessellation settings to edit, the tolerances and the edge length given are not
  // applied here.
  if (EditableVornTessellationSettings* tessellation = options.TessellationSettings()) {
    if (args.tolerance) tessellation->SetSurfaceTolerance(*args.tolerance, true);
    // No absolute tolerance: this host then takes a share of the model's size.
    bool enabled = false;
    // Puts the same value back with its switch off. As this follows the absolute tolerance, the
    // relative one wins when both are given.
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
    // Filled in by each getter: a length whose switch is off, or that is not positive, leaves the
    // reader's default in place.
    bool enabled = false;
    const double tolerance = tessellation->SurfaceTolerance(enabled);
    if (enabled && tolerance > 0.0) read.tessellation.tolerance = tolerance;
    if (args.relativeTolerance) read.tessellation.relativeTolerance = *args.relativeTolerance;
    read.tessellation.normalToleranceDegrees = tessellation->NormalTolerance();
    const double maxEdge = tessellation->MaxEdgeLength(enabled);
    if (enabled && maxEdge > 0.0) read.tessellation.maxEdge = maxEdge;
  }
  if (args.maxFacets) read.tessellation.maxFacets = *args.maxFacets;
  read.tessellation.includeHidden = args.includeHidden;
  if (const std::optional<UnitTypeEnum> unit = TargetUnit(services))
    read.outputUnitInMetres = MetresPer(*unit);
  if (args.modelUnits) read.modelUnitInMetres = MetresPer(*args.modelUnits);
  read.allowOutsideReferences = args.allowOutsideReferences;
  read.progressDescriptor = args.workerProgress;
  // The supervisor keeps a worker to its share of the CPUs where they fit.
  read.threads = args.threads ? args.threads : UsableCpus();
  return read;
}

// The files of a per-part run are named like the output with "_<part>" before its first
// ".stl": these are the directory, and the name's beginning and end around the part.
struct PartFiles {
  std::string directory, prefix, suffix;
};

// "out/gear.v2.STL" gives the prefix "gear.v2_" and the suffix ".STL", so a part "lid" is looked
// for as "gear.v2_lid.STL". A name without ".stl" gets an empty suffix: "gear" gives "gear_" and
// "". The directory part is cut off first, so a ".stl" in a folder's name does not count.
PartFiles PartFilesOf(const std::string& output) {
  const std::size_t slash = output.find_last_of('/');
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  std::size_t at = name.size();
  // Written as i + 4 <= size, since size - 4 would wrap around for a name shorter than four
  // characters. Setting bit 0x20 turns an ASCII capital into its small letter, so ".STL" and
  // ".Stl" match as well.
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
void CheckOutputDirectory(const Arguments& args, const std::string& output) {
  if (output == "-") return;
  struct stat info;
  // stat follows links, so a link to a device or a pipe ends the check here too. An output that is
  // itself a directory goes on to the tests below.
  if (::stat(output.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return;
  const std::string directory = DirectoryOf(output);
  int error = 0;
  if (::stat(directory.c_str(), &info) != 0) {
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
  } else if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    // Saved at once, because the access calls that follow may overwrite errno.
    error = errno;
    const bool overExisting = args.perPart ? HoldsWritablePartFile(PartFilesOf(output))
                                           : ::access(output.c_str(), W_OK) == 0;
    // Only a lack of permission is forgiven, and only if the directory can still be searched: a
    // directory of mode 0555 holding a writable "out.stl" passes for an ordinary user, while a
    // read-only file system (EROFS) remains an error.
    if (error == EACCES && ::access(directory.c_str(), X_OK) == 0 && overExisting) error = 0;
  }
  if (error) ThrowFileError(output, FileErrorOpenForWriteFailed, error);
}

// Refuses, before reading, to write over the input: the same file under any name, through
// links, or standard output opened on it.
void RefuseWritingOverInput(const Job& job) {
  struct stat input, output;
  // An input that is missing or cannot be examined is let through, so that the reader reports it.
  // Devices and pipes hold no stored content that writing would destroy.
  if (job.input == "-" || ::stat(job.input.c_str(), &input) != 0 || !S_ISREG(input.st_mode)) return;
  const bool exists = job.output == "-" ? ::fstat(STDOUT_FILENO, &output) == 0
                                        : ::stat(job.output.c_str(), &output) == 0;
  // Device and inode together identify a file, so hard links and differently spelled paths are
  // caught as well. An output that does not exist yet cannot be the input.
  if (exists && output.st_dev == input.st_dev && output.st_ino == input.st_ino)
    throw std::runtime_error("\"" + (job.output == "-" ? "standard output" : job.output) +
                             "\" is the input file \"" + job.input +
                             "\": refusing to write over it");
}

// From the file's coordinates to the output's: its unit scaled, its up axis turned as asked.
Transform FileToOutput(const Arguments& args, const ImportedModel& imported,
                       const ModelingServiceSettings& services, FileReport& report) {
  // The user's word goes before the file's. If the reader has already scaled the coordinates, the
  // unit the file declared is taken; otherwise the unit the coordinates are in. It stays empty
  // when the chosen source knows none.
  const std::optional<double> modelUnit = args.modelUnits
                                              ? std::optional<double>(MetresPer(*args.modelUnits))
                                          : imported.scaledOnReading ? imported.declaredUnitInMetres
                                                                     : imported.unitInMetres;
  const UnitScale units =
      UnitScaleFor(modelUnit, args.modelUnits.has_value(), imported.scaledOnReading, services);
  report.units = units.description;
  if (imported.tessellated) {
    report.deviation = imported.tessellated->deviation;
    report.tolerance = imported.tessellated->tolerance;
  }
  // Volumes are named in the unit asked for, else in the model's own; with neither known, the
  // report says "model units^3".
  const std::string unitName = args.units  ? UnitName(*args.units)
                               : modelUnit ? UnitNameOf(*modelUnit)
                                           : "";
  report.volumeUnit = unitName.empty() ? "model units^3" : unitName + "^3";

  Transform rotation;
  if (args.up) {
    // The up axis given by the user overrides the one the file states. With neither, the rotation
    // keeps its initial value and the report says why nothing was turned.
    const std::optional<SignedAxis> from = args.modelUp ? args.modelUp : imported.up;
    if (!from) {
      report.axes =
          "the model states no up axis; written as it is (--model-up says which way it is up)";
    } else {
      rotation = UpRotation(*from, *args.up);
      report.axes = "model " + AxisName(*from) + " up" + (args.modelUp ? " (--model-up)" : "") +
                    ", written " + AxisName(*args.up) + " up";
    }
  }
  return Transform::Scale(units.factor) * rotation;
}

// Count(1, "line", "lines") gives "1 line"; 0 and 3 give "0 lines" and "3 lines". A template, so
// that counters of different integer types need no casts.
template <class T>
std::string Count(T n, const char* one, const char* many) {
  std::ostringstream text;
  text << n << " " << (n == 1 ? one : many);
  return text.str();
}

// Run calls this before it refuses a model without triangles, and TranslateFile keeps the warnings
// of a failed job, so the user also learns what was left out of a file that gave nothing.
void NoteWhatWasLeftOut(const Arguments& args, const std::string& input, const ImportNotes& notes,
                        const FacetCounts& facets, FileReport& report) {
  if (notes.cutShort)
    report.warnings.push_back("warning: \"" + input +
                              "\" seems cut short: what it holds up to the cut was converted");
  for (const std::string& warning : notes.warnings)
    report.warnings.push_back("warning: " + warning);
  if (!notes.hidden.empty()) {
    // Two hidden parts "a" and "b" read: left out: 2 hidden parts ("a", "b").
    std::string names;
    for (const std::string& name : notes.hidden)
      names += (names.empty() ? "\"" : ", \"") + name + "\"";
    report.warnings.push_back(
        "left out: " + Count(notes.hidden.size(), "hidden part", "hidden parts") + " (" + names +
        "), as the file marks them (--include-hidden writes them)");
  }
  if (facets.larger)
    report.warnings.push_back("left out: " + Count(facets.larger, "polygon", "polygons") +
                              " of more than three corners, which STL does not hold" +
                              (args.noTessellation ? " (--no-tessellation keeps them whole)" : ""));
  if (notes.lines || notes.points) {
    // Three lines and one point read "3 lines and 1 point"; points alone go without the "and".
    std::string what = notes.lines ? Count(notes.lines, "line", "lines") : "";
    if (notes.points)
      what += (what.empty() ? "" : " and ") + Count(notes.points, "point", "points");
    report.warnings.push_back("left out: " + what + ": STL holds only facets");
  }
  if (facets.nonFinite)
    report.warnings.push_back("left out: " + Count(facets.nonFinite, "facet", "facets") +
                              " with a corner at an infinite or undefined position");
}

// Tessellation options given for a model that needs none say so once.
void NoteIdleTessellationOptions(const Arguments& args, const std::string& input,
                                 FileReport& report) {
  // Collects the options that were given, in the table's order: with two of them set, the text is
  // "--tolerance, --max-edge".
  std::string given;
  const std::pair<bool, const char*> options[] = {
      {args.tolerance.has_value(), "--tolerance"},
      {args.relativeTolerance.has_value(), "--tolerance-relative"},
      {args.normalTolerance.has_value(), "--normal-tolerance"},
      {args.maxEdge.has_value(), "--max-edge"}};
  for (const auto& [set, name] : options)
    if (set) given += std::string(given.empty() ? "" : ", ") + name;
  if (!given.empty())
    report.warnings.push_back("warning: " + given + " had no effect: \"" + input +
                              "\" holds meshes, which need no tessellation");
}

// Why a model gave no triangles, in the user's terms.
std::string NoTrianglesMessage(const Arguments& args, const std::string& input,
                               const ImportNotes& notes, const FacetCounts& facets) {
  // The first cause that fits is the one named, so the order matters: polygons kept whole by
  // --no-tessellation come first because the user can change that, then corners that are not
  // finite, then a file of lines and points. Larger polygons without that option do not count as a
  // cause here.
  std::string message = "\"" + input + "\" has no triangles to write: ";
  if (facets.larger > 0 && args.noTessellation)
    return message +
           "its polygons have more than three corners and --no-tessellation keeps them so";
  if (facets.nonFinite > 0)
    return message + "every facet has a corner that is not finite" +
           (notes.lines || notes.points ? ", and the rest is lines and points" : "");
  if (notes.lines || notes.points) return message + "the file holds only lines and points";
  return message + "no mesh has triangles";
}

// The size of what was written to standard output: from its offset where it has one, else
// what binary STL takes.
std::optional<std::uint64_t> StandardOutputBytes(off_t before, bool ascii, std::uint64_t facets) {
  // On a pipe or a terminal lseek answers -1, before and after alike, so the offsets give no size.
  // On a file the difference counts, as standard output may not have started at offset 0.
  const off_t after = before < 0 ? -1 : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (after >= before && before >= 0) return static_cast<std::uint64_t>(after - before);
  // Binary STL has an 80-byte header and a 4-byte count, then 50 bytes a facet: 12 facets take 84
  // + 600 = 684 bytes. ASCII facets vary in length, so their size stays unknown.
  if (!ascii) return 84 + 50 * facets;
  return std::nullopt;
}

std::optional<std::uint64_t> FileBytes(const std::string& path) {
  struct stat info;
  // No size for an output that is a device or a pipe, or that is gone.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Writes the host model through the plug-in, and tells which files each part wrote, with the
// facets the host handed it.
class Writing {
 public:
  // Keeps references, not copies: the arguments, job, summary and report must outlive this object.
  Writing(const Arguments& args, const Job& job, const ModelSummary& summary, FileReport& report)
      : args_(args), job_(job), summary_(summary), report_(report) {}

  void Run(const HostModel::Model& model, STLConsumer& consumer) {
    if (!args_.perPart) {
      // Taken before the plug-in writes; StandardOutputBytes needs it as the starting point. For a
      // named file the 0 is not used.
      const off_t before = job_.output == "-" ? ::lseek(STDOUT_FILENO, 0, SEEK_CUR) : 0;
      model.Translate(consumer);
      const std::uint64_t facets = summary_.facets.triangles;
      if (job_.output == "-")
        report_.files.push_back(
            {"standard output", "", facets, StandardOutputBytes(before, args_.ascii, facets)});
      else
        report_.files.push_back({job_.output, "", facets, FileBytes(job_.output)});
      return;
    }
    const PartFiles names = PartFilesOf(job_.output);
    // Reported paths keep the user's form: an output "gear.stl" gives bare file names,
    // "out/gear.stl" gives names under its directory.
    prefix_ = job_.output.find('/') == std::string::npos ? "" : names.directory + "/";
    // Both must stand before Translate starts: the snapshot is what ChangedFiles compares with
    // later, and the arrivals must not miss the first file.
    DirectorySnapshot before(names.directory, names.prefix, names.suffix);
    FileArrivals arrivals(names.directory, names.prefix, names.suffix);
    ConsumerWatch watch(consumer, [&](bool part) { Arrived(arrivals.Take(), part); });
    try {
      model.Translate(watch);
    } catch (...) {
      // The files finished before the failure are still on disk. They move to kept, because
      // TranslateFile empties files for a job that was not written.
      for (const WrittenFile& file : report_.files) report_.kept.push_back(file.path);
      if (arrivals.Lost())
        for (const std::string& name : before.ChangedFiles())
          report_.kept.push_back(prefix_ + name);
      report_.files.clear();
      throw;
    }
    // With arrivals lost, files can no longer be matched to parts. The list is made anew from what
    // changed in the directory: without part names, and with the facets counted in the files
    // themselves.
    if (arrivals.Lost()) {
      report_.files.clear();
      for (const std::string& name : before.ChangedFiles())
        report_.files.push_back({prefix_ + name, "", CountStlFacets(prefix_ + name, args_.ascii),
                                 FileBytes(prefix_ + name)});
    }
  }

  // The file each part was written to, by instance (one instance a part under --per-part);
  // empty where none is known.
  const std::vector<std::string>& PartFile() const { return partFile_; }

 private:
  // Relies on being called with part set once for each instance, in the summary's order, since
  // parts_ is the only link between a file and its part. Files that come with part unset are
  // listed without a name and with 0 facets.
  void Arrived(const std::vector<std::string>& names, bool part) {
    std::uint64_t facets = 0;
    std::string name;
    // A part beyond the summary's instances still has its files listed, but without a name or
    // facets.
    if (part && parts_ < summary_.instances.size()) {
      facets = summary_.instances[parts_].triangles;
      name = summary_.instances[parts_].name;
    }
    for (const std::string& file : names) {
      report_.files.push_back({prefix_ + file, name, facets, FileBytes(prefix_ + file)});
      if (part) {
        // Sized when the first part's file arrives, so PartFile() is empty until then and its
        // callers must check the size. If a part brings several files, the last one is remembered.
        partFile_.resize(summary_.instances.size());
        if (parts_ < partFile_.size()) partFile_[parts_] = prefix_ + file;
      }
    }
    // Advances even when the part brought no file; otherwise the files that follow would be
    // credited to the wrong parts.
    if (part) ++parts_;
  }

  const Arguments& args_;
  const Job& job_;
  const ModelSummary& summary_;
  FileReport& report_;
  std::string prefix_;
  // The index in summary_.instances of the part whose files come next.
  std::size_t parts_ = 0;
  std::vector<std::string> partFile_;
};

// Fills the report as it goes, so what is known before an exception still reaches the caller. The
// cheap refusals come first, then reading and building, and the output is touched last.
void Run(const Arguments& args, const Job& job, const std::function<void()>& writing,
         FileReport& report) {
  STLConsumerOptions options;
  SetOptions(args, options);
  RefuseWritingOverInput(job);
  CheckOutputDirectory(args, job.output);
  const std::string output = job.output == "-" ? kStandardOutput : job.output;
  STLConsumer consumer(UTF16String(UTF8String(output)), &options);
  // Read back from the consumer, not from the options, so that reading, scaling and building
  // follow what the plug-in asks for. The reference leads into the consumer, which must live as
  // long as it is used.
  const ModelingServiceSettings& services = *consumer.CustomizedServices();
  // A limit of 0 in args.maxMemory is kept as it is, and switches off the size test below; the
  // default applies only when none was given.
  const std::uint64_t memoryLimit = args.maxMemory.value_or(DefaultMemoryLimit());
  const std::string shown = job.input == "-" ? "standard input" : job.input;

  HostModel::Model model;
  ModelSummary summary;
  {
    // Freed before writing: the host model holds its own copy.
    ImportedModel imported;
    // The reader is chosen by the staged name, so a format named by the user decides it. Leaving
    // this block also removes the temporary copy or link.
    const StagedInput staged(job.input, args.format);
    const ModelReader& reader = ReaderFor(staged.Path());
    try {
      reader.Read(staged.Path(), ReadOptionsFor(services, args), imported);
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("could not read \"" + shown + "\": out of memory (" +
                               reader.MemoryOptions() + ")");
    } catch (const std::exception& error) {
      throw std::runtime_error(staged.Shown(error.what()));
    }
    // Tested before BuildModel takes the memory: each placed instance adds to the need, so a small
    // file that repeats one mesh many times can grow far beyond its own size.
    const std::uint64_t needed = HostModelBytes(imported);
    if (memoryLimit && needed > memoryLimit)
      throw std::runtime_error("\"" + shown + "\" needs about " + ByteSize(needed) +
                               " once its instances are placed, more than the " +
                               ByteSize(memoryLimit) + " allowed (" + reader.MemoryOptions() + ")");
    const Transform fileToOutput = FileToOutput(args, imported, services, report);
    summary = BuildModel(imported, services, fileToOutput, shown, model);
    if (!imported.tessellated) NoteIdleTessellationOptions(args, shown, report);
    NoteWhatWasLeftOut(args, shown, imported.notes, summary.facets, report);
    if (summary.facets.triangles == 0)
      throw std::runtime_error(NoTrianglesMessage(args, shown, imported.notes, summary.facets));
  }

  // The refusals of the model itself lie behind this point, and the imported arrays are freed. A
  // step that can reject the input belongs above it, while the output is still untouched.
  writing();
  Writing written(args, job, summary, report);
  written.Run(model, consumer);
  if (args.check)
    for (std::size_t i = 0; i < summary.instances.size(); ++i) {
      // One check for each instance, from the summary rather than the imported model, which is
      // gone by now. Where a part's file is known, the check takes its path as name; in a
      // single-file run PartFile() is empty and the name from CheckPart stays.
      report.checks.push_back(CheckPart(summary.instances[i], args.ascii));
      if (i < written.PartFile().size() && !written.PartFile()[i].empty())
        report.checks.back().name = written.PartFile()[i];
    }
  // Set last: TranslateFile takes any other status as a failure, so an exception from the checks
  // counts as one too.
  report.status = FileReport::Status::Written;
}

}  // namespace

// Turns the exceptions caught below into fields of the report, so one bad file does not end the
// caller's loop. bad_alloc is caught ahead of std::exception, its base, which would otherwise take
// it and report its bare what().
FileReport TranslateFile(const Arguments& args, const Job& job,
                         const std::function<void()>& writing) {
  // The steady clock does not jump when the system time is set; the seconds cover failed jobs too.
  const auto start = std::chrono::steady_clock::now();
  FileReport report;
  report.input = job.input;
  try {
    Run(args, job, writing, report);
  } catch (const HostModel::Interrupted& interrupted) {
    report.signal = interrupted.Signal();
    report.error = "interrupted";
  } catch (const std::bad_alloc&) {
    report.error = "out of memory";
  } catch (const std::exception& error) {
    report.error = error.what();
  }
  if (report.status != FileReport::Status::Written) {
    // A failure that an interruption caused (a pipe closed by the same Ctrl-C) is the
    // interruption.
    if (const int signal = HostModel::InterruptionSignal()) report.signal = signal;
    // Files and checks describe a finished output and are dropped; warnings and kept stay. A
    // signal that came too late to stop a job leaves its Written report as it is.
    report.files.clear();
    report.checks.clear();
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

}  // namespace Mivo::Translate
