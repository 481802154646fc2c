#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "translate/WrittenFiles.h"

namespace Mivo::Translate {

// What a successful run tells the user: the unit conversion when one was asked for, how closely
// solids were tessellated, each file written with its facets and size, then the totals and the
// time taken.
void PrintReport(std::ostream& out, const std::string& unitNote, const std::string& deviationNote,
                 const std::vector<StlFileFacts>& files, double seconds);

// How far the facets lie from the surfaces they stand for, at most, and the tolerance asked for:
// "max 0.087 of tolerance 0.1".
std::string DeviationNote(double deviation, double tolerance);

// The one line that a failed run prints.
void PrintError(std::ostream& out, const std::string& what);

}  // namespace Mivo::Translate
