/*
 * Formats what a run prints: the report on success, the deviation note that goes into it, and the
 * error line on failure. The caller supplies the streams and the facts; nothing is measured here.
 */
#include "translate/Report.h"

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace Mivo::Translate {

namespace {

const char* Plural(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

}  // namespace

void PrintReport(std::ostream& out, const std::string& unitNote, const std::string& deviationNote,
                 const std::vector<StlFileFacts>& files, double seconds) {
  if (!unitNote.empty()) out << "units: " << unitNote << "\n";
  if (!deviationNote.empty()) out << "deviation: " << deviationNote << "\n";
  std::uint64_t facets = 0, bytes = 0;
  // One file with unknown facts drops the facet and byte totals, as the sums would then be
  // incomplete. The file count and the time are still printed.
  bool allKnown = true;
  for (const StlFileFacts& file : files) {
    allKnown = allKnown && file.known;
    out << "wrote " << file.path;
    if (file.known)
      out << " (" << file.facets << Plural(file.facets, " facet", " facets") << ", " << file.bytes
          << " bytes)";
    out << "\n";
    facets += file.facets;
    bytes += file.bytes;
  }
  out << "total: " << files.size() << Plural(files.size(), " file", " files");
  if (allKnown)
    out << ", " << facets << Plural(facets, " facet, ", " facets, ") << bytes << " bytes";
  // The fixed format and precision stay set on the stream afterwards.
  out << " in " << std::fixed << std::setprecision(3) << seconds << " s\n";
}

std::string DeviationNote(double deviation, double tolerance) {
  // Facets that lie in their planes differ from them by rounding only.
  if (deviation < tolerance * 1e-9) deviation = 0.0;
  std::ostringstream text;
  // Three significant digits, not decimals: 0.08712 prints as 0.0871.
  text << std::setprecision(3) << "max " << deviation << " of tolerance " << tolerance;
  return text.str();
}

void PrintError(std::ostream& out, const std::string& what) {
  // Works on a copy; line breaks inside the message become spaces to keep the output to one line.
  std::string line = what;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  out << "mivo-translate: error: " << line << "\n";
}

}  // namespace Mivo::Translate
