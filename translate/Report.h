#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "translate/WrittenFiles.h"

namespace Mivo::Translate {

// What a successful run tells the user: the unit conversion when one was asked for, each file
// written with its facets and size, then the totals and the time taken.
void PrintReport(std::ostream& out, const std::string& unitNote,
                 const std::vector<StlFileFacts>& files, double seconds);

// The one line that a failed run prints.
void PrintError(std::ostream& out, const std::string& what);

}  // namespace Mivo::Translate
