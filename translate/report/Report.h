// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "translate/report/PartCheck.h"

namespace Mivo::Translate {

// A file the plug-in wrote: its facets are those the host handed it, its size as it stands.
struct WrittenFile {
  std::string path;  // "standard output" for standard output
  std::string part;  // the part it holds under --per-part; empty for a file of the whole model
  std::uint64_t facets = 0;
  std::optional<std::uint64_t> bytes;  // unknown for ASCII into a pipe
};

// What became of one input: the worker fills it, the supervisor prints it and writes it to the
// machine-readable report.
struct FileReport {
  enum class Status { Written, Failed, Skipped };
  std::string input;  // as the user gave it
  Status status = Status::Failed;
  std::string error;               // Failed: what went wrong, one line
  std::vector<std::string> kept;   // Failed: files of a per-part run written before the failure
  int signal = 0;                  // Failed: the stop signal that ended it, 0 for none
  std::vector<WrittenFile> files;  // in the order written
  std::string units;               // what was done to units, empty for nothing to say
  std::string axes;                // what was done to the axes, empty for nothing to say
  // For a model that the reader tessellated: the largest distance measured and the tolerance.
  std::optional<double> deviation, tolerance;
  std::vector<std::string> warnings;  // "warning: ...", "left out: ...", one line each
  std::vector<PartCheck> checks;      // named after the part, or its file under --per-part
  std::string volumeUnit;             // e.g. "mm^3"
  double seconds = 0.0;
  std::uint64_t peakMemoryBytes = 0;  // the worker's, while it did this file
  // A part is not closed or has degenerate facets, or the tessellation lies beyond its tolerance.
  bool CheckFailed() const;
  bool BeyondTolerance() const;
};

// The lines a successful run prints: units, deviation, axes, warnings, each file written, each
// check. PrintTotal ends a single-file run.
void PrintFileReport(std::ostream& out, const FileReport& report);
void PrintTotal(std::ostream& out, const FileReport& report);

// The failure's lines: the error and the files kept.
void PrintFailure(std::ostream& out, const FileReport& report);

// Lines on standard error, even under -q, for each part that failed the check.
void PrintFailedChecks(std::ostream& out, const FileReport& report);

// The report as one line of JSON without its newline, and back. FromJson throws
// std::runtime_error for text that is no such report.
std::string ToJson(const FileReport& report);
FileReport FromJson(const std::string& text);

// How far the facets lie from the surfaces they stand for, at most, and the tolerance asked for:
// "max 0.087 of tolerance 0.1".
std::string DeviationNote(double deviation, double tolerance);

// Text as a message shows it: control characters (those of C0, DEL and C1, whose bytes a terminal
// would obey) written as \x1b and the like, so that a name from a file can neither start a
// terminal's escape sequence nor break the line.
std::string Printable(const std::string& text);

// The one line that a failed run prints.
void PrintError(std::ostream& out, const std::string& what);

// A size for people: "512 MiB", "17.4 GiB".
std::string ByteSize(std::uint64_t bytes);

// After a failure: the files that the run had written before, which stay.
void PrintKeptFiles(std::ostream& out, const std::vector<std::string>& paths);

}  // namespace Mivo::Translate
