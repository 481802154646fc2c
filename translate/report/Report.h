// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "translate/report/PartCheck.h"
#include "translate/report/WrittenFiles.h"

namespace Mivo::Translate {

// What a successful run tells the user, one line each: what was done to units and axes, what
// the file held that was not written and why, each file written with its facets and size, the
// checks asked for, then the totals and the time taken.
struct RunReport {
  std::vector<std::string> notes;  // "units: ...", "axes: ...", "warning: ...", "left out: ..."
  std::vector<StlFileFacts> files;
  std::vector<PartCheck> checks;
  std::string volumeUnit;  // e.g. "mm^3"
  double seconds = 0.0;
};

void PrintReport(std::ostream& out, const RunReport& report);

// How far the facets lie from the surfaces they stand for, at most, and the tolerance asked for:
// "max 0.087 of tolerance 0.1".
std::string DeviationNote(double deviation, double tolerance);

// The one line that a failed run prints.
void PrintError(std::ostream& out, const std::string& what);

// A size for people: "512 MiB", "17.4 GiB".
std::string ByteSize(std::uint64_t bytes);

// After a failure: the files that the run had written before, which stay.
void PrintKeptFiles(std::ostream& out, const std::vector<std::string>& paths);

}  // namespace Mivo::Translate
