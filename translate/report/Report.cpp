// SPDX-License-Identifier: MIT
#include "translate/report/Report.h"

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace Mivo::Translate {

namespace {

const char* Plural(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

void PrintCheck(std::ostream& out, const PartCheck& check, const std::string& volumeUnit) {
  out << "check " << OneLine(check.name) << ": " << check.facets
      << Plural(check.facets, " facet", " facets");
  if (check.Closed()) {
    out << ", closed";
  } else {
    out << ", not closed";
    if (check.openEdges)
      out << ", " << check.openEdges << Plural(check.openEdges, " open edge", " open edges");
    if (check.crowdedEdges)
      out << ", " << check.crowdedEdges << Plural(check.crowdedEdges, " edge", " edges")
          << " shared by more than two facets";
  }
  if (check.degenerate)
    out << ", " << check.degenerate
        << Plural(check.degenerate, " degenerate facet", " degenerate facets");
  std::ostringstream volume;
  volume << std::setprecision(6) << check.volume;
  out << ", volume " << volume.str() << " " << volumeUnit;
  if (!check.Closed()) out << " (not enclosed: a rough figure)";
  out << "\n";
}

}  // namespace

void PrintReport(std::ostream& out, const RunReport& report) {
  for (const std::string& note : report.notes) out << OneLine(note) << "\n";
  std::uint64_t facets = 0, bytes = 0;
  bool allKnown = true;
  for (const StlFileFacts& file : report.files) {
    allKnown = allKnown && file.known;
    out << "wrote " << file.path;
    if (file.known)
      out << " (" << file.facets << Plural(file.facets, " facet", " facets") << ", " << file.bytes
          << " bytes)";
    out << "\n";
    facets += file.facets;
    bytes += file.bytes;
  }
  for (const PartCheck& check : report.checks) PrintCheck(out, check, report.volumeUnit);
  out << "total: " << report.files.size() << Plural(report.files.size(), " file", " files");
  if (allKnown)
    out << ", " << facets << Plural(facets, " facet, ", " facets, ") << bytes << " bytes";
  out << " in " << std::fixed << std::setprecision(3) << report.seconds << " s\n";
  out.unsetf(std::ios::floatfield);
}

std::string DeviationNote(double deviation, double tolerance) {
  // Facets that lie in their planes differ from them by rounding only.
  if (deviation < tolerance * 1e-9) deviation = 0.0;
  std::ostringstream text;
  text << std::setprecision(3) << "max " << deviation << " of tolerance " << tolerance;
  return text.str();
}

std::string ByteSize(std::uint64_t bytes) {
  std::ostringstream text;
  const double mib = static_cast<double>(bytes) / (1 << 20);
  if (mib >= 1024)
    text << std::fixed << std::setprecision(1) << mib / 1024 << " GiB";
  else
    text << std::fixed << std::setprecision(0) << mib << " MiB";
  return text.str();
}

void PrintError(std::ostream& out, const std::string& what) {
  out << "mivo-translate: error: " << OneLine(what) << "\n";
}

void PrintKeptFiles(std::ostream& out, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  out << "mivo-translate: kept " << paths.size() << Plural(paths.size(), " file", " files")
      << " written before the failure:";
  for (const std::string& path : paths) out << " \"" << OneLine(path) << "\"";
  out << "\n";
}

}  // namespace Mivo::Translate
