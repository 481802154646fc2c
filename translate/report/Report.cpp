// SPDX-License-Identifier: MIT
#include "translate/report/Report.h"

#include <cstdint>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace Mivo::Translate {

namespace {

using nlohmann::json;

// Turns a FileReport into text for people and into JSON, and reads that JSON back. ToJson and
// FromJson mirror each other: each key that FromJson asks for must be written, with null standing
// for an absent value, so a field added to one needs adding to the other. The printing functions
// write to the stream they are given, and names, warnings and errors pass through Printable first.
// Whether a part passes is decided in one place, Fails, which the printed checks, the JSON and
// CheckFailed share.
const char* Plural(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

// Prints one line, such as "check cube: 12 facets, closed, volume 1000 mm^3". PrintFailedChecks
// puts its own prefix before the same line, so nothing here may assume that it starts at the
// margin.
void PrintCheck(std::ostream& out, const PartCheck& check, const std::string& volumeUnit) {
  out << "check " << Printable(check.name) << ": " << check.facets
      << Plural(check.facets, " facet", " facets");
  if (check.Closed()) {
    out << ", closed";
  } else {
    // A part without facets is not closed either, yet has no edges to count, so its line says "not
    // closed" with no number after it.
    out << ", not closed";
    if (check.openEdges)
      out << ", " << check.openEdges << Plural(check.openEdges, " open edge", " open edges");
    if (check.crowdedEdges)
      out << ", " << check.crowdedEdges << Plural(check.crowdedEdges, " edge", " edges")
          << " shared by more than two facets";
  }
  // Counted apart from closure: a closed part can have facets without area, and then still fails.
  if (check.degenerate)
    out << ", " << check.degenerate
        << Plural(check.degenerate, " degenerate facet", " degenerate facets");
  // A stream of its own keeps the six significant digits independent of the format that the
  // caller's stream is set to, and leaves that format alone.
  std::ostringstream volume;
  volume << std::setprecision(6) << check.volume;
  out << ", volume " << volume.str() << " " << volumeUnit;
  if (!check.Closed()) out << " (not enclosed: a rough figure)";
  out << "\n";
}

bool Fails(const PartCheck& check) {
  return !check.Closed() || check.degenerate > 0;
}

// The names are part of the JSON format: StatusNamed must know each of them, or a report written
// here will not read back. The switch has no default, so that a compiler can warn about an
// enumerator left out.
const char* StatusName(FileReport::Status status) {
  switch (status) {
    case FileReport::Status::Written:
      return "written";
    case FileReport::Status::Skipped:
      return "skipped";
    case FileReport::Status::Failed:
      break;
  }
  return "failed";
}

// Unlike a missing key, an unknown name throws std::runtime_error directly; it passes by
// FromJson's handler, which catches only the library's exceptions, and reaches the caller with
// this text.
FileReport::Status StatusNamed(const std::string& name) {
  if (name == "written") return FileReport::Status::Written;
  if (name == "skipped") return FileReport::Status::Skipped;
  if (name == "failed") return FileReport::Status::Failed;
  throw std::runtime_error("no such status \"" + name + "\"");
}

// Empty text becomes null. FromJson leaves the field at its empty default on null, so the value
// survives the round trip.
json Optional(const std::string& text) {
  return text.empty() ? json() : json(text);
}

}  // namespace

// Needs both values; a model without a measured deviation is never beyond tolerance. A deviation
// equal to the tolerance still passes.
bool FileReport::BeyondTolerance() const {
  return deviation && tolerance && *deviation > *tolerance;
}

// One failing part is enough. With no checks made, the deviation alone decides.
bool FileReport::CheckFailed() const {
  for (const PartCheck& check : checks)
    if (Fails(check)) return true;
  return BeyondTolerance();
}

void PrintFileReport(std::ostream& out, const FileReport& report) {
  if (!report.units.empty()) out << "units: " << Printable(report.units) << "\n";
  // Beyond the tolerance, the reader's warnings say where and why.
  if (report.deviation && report.tolerance)
    out << (report.BeyondTolerance() ? "warning: deviation: " : "deviation: ")
        << DeviationNote(*report.deviation, *report.tolerance) << "\n";
  if (!report.axes.empty()) out << "axes: " << Printable(report.axes) << "\n";
  // Warnings bring their own "warning: " or "left out: " prefix, so none is added.
  for (const std::string& warning : report.warnings) out << Printable(warning) << "\n";
  for (const WrittenFile& file : report.files) {
    out << "wrote " << Printable(file.path) << " (" << file.facets
        << Plural(file.facets, " facet", " facets");
    // Tests whether the size is known, not whether it is zero: an empty file still prints "0
    // bytes".
    if (file.bytes) out << ", " << *file.bytes << " bytes";
    out << ")\n";
  }
  for (const PartCheck& check : report.checks) PrintCheck(out, check, report.volumeUnit);
}

void PrintTotal(std::ostream& out, const FileReport& report) {
  std::uint64_t facets = 0, bytes = 0;
  // One file of unknown size makes the sum of bytes meaningless, so the total then leaves it out
  // instead of printing a figure that is too low.
  bool allKnown = true;
  for (const WrittenFile& file : report.files) {
    facets += file.facets;
    bytes += file.bytes.value_or(0);
    allKnown = allKnown && file.bytes;
  }
  out << "total: " << report.files.size() << Plural(report.files.size(), " file", " files") << ", "
      << facets << Plural(facets, " facet", " facets");
  if (allKnown) out << ", " << bytes << " bytes";
  out << " in " << std::fixed << std::setprecision(3) << report.seconds << " s\n";
  // Fixed notation would otherwise stay on the caller's stream and change how later numbers print.
  out.unsetf(std::ios::floatfield);
}

void PrintFailure(std::ostream& out, const FileReport& report) {
  // A run ended by a stop signal prints no error line, but the files it kept are still listed.
  if (!report.signal) PrintError(out, report.error);
  PrintKeptFiles(out, report.kept);
}

void PrintFailedChecks(std::ostream& out, const FileReport& report) {
  // BeyondTolerance has tested both optionals, which is what allows them to be dereferenced here.
  if (report.BeyondTolerance())
    out << "mivo-translate: check failed: deviation: "
        << DeviationNote(*report.deviation, *report.tolerance) << "\n";
  for (const PartCheck& check : report.checks)
    if (Fails(check)) {
      out << "mivo-translate: check failed: ";
      PrintCheck(out, check, report.volumeUnit);
    }
}

std::string ToJson(const FileReport& report) {
  // Starts as an array, so that a report without files gives [] and not null.
  json files = json::array();
  for (const WrittenFile& file : report.files)
    files.push_back({{"path", file.path},
                     {"part", Optional(file.part)},
                     {"facets", file.facets},
                     {"bytes", file.bytes ? json(*file.bytes) : json()}});
  // "closed" and "passed" are derived values for other readers of the JSON; FromJson ignores them
  // and PartCheck works them out again from the counts.
  json checks = json::array();
  for (const PartCheck& check : report.checks)
    checks.push_back({{"part", check.name},
                      {"facets", check.facets},
                      {"closed", check.Closed()},
                      {"open_edges", check.openEdges},
                      {"crowded_edges", check.crowdedEdges},
                      {"degenerate_facets", check.degenerate},
                      {"volume", check.volume},
                      {"passed", !Fails(check)}});
  // The error is written only for a failed input, and signal 0, which means none, becomes null.
  const json object = {
      {"input", report.input},
      {"status", StatusName(report.status)},
      {"error", report.status == FileReport::Status::Failed ? json(report.error) : json()},
      {"signal", report.signal ? json(report.signal) : json()},
      {"kept", report.kept},
      {"files", files},
      {"units", Optional(report.units)},
      {"axes", Optional(report.axes)},
      {"deviation", report.deviation ? json(*report.deviation) : json()},
      {"tolerance", report.tolerance ? json(*report.tolerance) : json()},
      {"checks", checks},
      {"volume_unit", Optional(report.volumeUnit)},
      {"warnings", report.warnings},
      {"seconds", report.seconds},
      {"peak_memory_bytes", report.peakMemoryBytes},
  };
  // Names that are not UTF-8 are kept, their bytes replaced, rather than failing the report.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

FileReport FromJson(const std::string& text) {
  try {
    // Malformed text, a missing key and a value of the wrong type all throw kinds of
    // json::exception, which the handler below turns into one std::runtime_error.
    const json object = json::parse(text);
    FileReport report;
    report.input = object.at("input").get<std::string>();
    report.status = StatusNamed(object.at("status").get<std::string>());
    // The call to at() must come first: it throws on a missing key, whereas operator[] on a const
    // object requires that the key exists. The same pattern guards the other nullable fields.
    if (!object.at("error").is_null()) report.error = object["error"].get<std::string>();
    if (!object.at("signal").is_null()) report.signal = object["signal"].get<int>();
    report.kept = object.at("kept").get<std::vector<std::string>>();
    for (const json& file : object.at("files")) {
      WrittenFile written;
      written.path = file.at("path").get<std::string>();
      if (!file.at("part").is_null()) written.part = file["part"].get<std::string>();
      written.facets = file.at("facets").get<std::uint64_t>();
      if (!file.at("bytes").is_null()) written.bytes = file["bytes"].get<std::uint64_t>();
      report.files.push_back(std::move(written));
    }
    if (!object.at("units").is_null()) report.units = object["units"].get<std::string>();
    if (!object.at("axes").is_null()) report.axes = object["axes"].get<std::string>();
    if (!object.at("deviation").is_null()) report.deviation = object["deviation"].get<double>();
    if (!object.at("tolerance").is_null()) report.tolerance = object["tolerance"].get<double>();
    for (const json& check : object.at("checks")) {
      PartCheck part;
      part.name = check.at("part").get<std::string>();
      part.facets = check.at("facets").get<std::uint64_t>();
      part.openEdges = check.at("open_edges").get<std::uint64_t>();
      part.crowdedEdges = check.at("crowded_edges").get<std::uint64_t>();
      part.degenerate = check.at("degenerate_facets").get<std::uint64_t>();
      part.volume = check.at("volume").get<double>();
      report.checks.push_back(std::move(part));
    }
    if (!object.at("volume_unit").is_null())
      report.volumeUnit = object["volume_unit"].get<std::string>();
    report.warnings = object.at("warnings").get<std::vector<std::string>>();
    report.seconds = object.at("seconds").get<double>();
    report.peakMemoryBytes = object.at("peak_memory_bytes").get<std::uint64_t>();
    return report;
  } catch (const json::exception& error) {
    // Callers need to know only std::runtime_error, not the JSON library's types.
    throw std::runtime_error(std::string("a report that does not read: ") + error.what());
  }
}

// Three significant digits: 0.08731 against 0.1 gives "max 0.0873 of tolerance 0.1". With that
// tolerance, a deviation below 1e-10 prints as 0.
std::string DeviationNote(double deviation, double tolerance) {
  // Facets that lie in their planes differ from them by rounding only.
  if (deviation < tolerance * 1e-9) deviation = 0.0;
  std::ostringstream text;
  text << std::setprecision(3) << "max " << deviation << " of tolerance " << tolerance;
  return text.str();
}

std::string ByteSize(std::uint64_t bytes) {
  std::ostringstream text;
  // Dividing by 1048576 gives MiB: 536870912 bytes is 512. From 1024 MiB on the figure is divided
  // again and gets one decimal, so 17817.6 MiB reads "17.4 GiB".
  const double mib = static_cast<double>(bytes) / (1 << 20);
  if (mib >= 1024)
    text << std::fixed << std::setprecision(1) << mib / 1024 << " GiB";
  else
    text << std::fixed << std::setprecision(0) << mib << " MiB";
  return text.str();
}

std::string Printable(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  // Writes one byte as four characters: 0x1b has the high half 1 and the low half 11, giving \x1b.
  const auto escape = [&](unsigned char c) {
    static const char kDigits[] = "0123456789abcdef";
    printable += "\\x";
    printable += kDigits[c >> 4];
    printable += kDigits[c & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, which would make 0xc2 negative and spoil the comparisons and the
    // shift.
    const auto c = static_cast<unsigned char>(text[i]);
    // At the last byte next is 0, which lies outside the range tested below, so a final 0xc2 is
    // copied as it is.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // U+0080 ... U+009F in UTF-8
      // Both bytes are escaped and the second is stepped over, so U+0085 becomes \xc2\x85. The
      // test needs the pair, because bytes 0x80 to 0x9f also occur inside printable characters, as
      // in c3 80 for À.
      escape(c);
      escape(next);
      ++i;
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

void PrintError(std::ostream& out, const std::string& what) {
  out << "mivo-translate: error: " << Printable(what) << "\n";
}

void PrintKeptFiles(std::ostream& out, const std::vector<std::string>& paths) {
  // Printing nothing for an empty list lets PrintFailure call this without a test.
  if (paths.empty()) return;
  out << "mivo-translate: kept " << paths.size() << Plural(paths.size(), " file", " files")
      << " written before the failure:";
  // The paths share one line, so quotes keep those with spaces apart.
  for (const std::string& path : paths) out << " \"" << Printable(path) << "\"";
  out << "\n";
}

}  // namespace Mivo::Translate
