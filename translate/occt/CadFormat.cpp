// SPDX-License-Identifier: MIT
#include "translate/occt/CadFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

std::optional<CadFormat> FormatOfExtension(const std::string& extension) {
  if (extension == "step" || extension == "stp") return CadFormat::Step;
  if (extension == "iges" || extension == "igs") return CadFormat::Iges;
  if (extension == "brep") return CadFormat::Brep;
  return std::nullopt;
}

// A STEP file opens with its exchange-structure keyword, a BREP file with the topology header
// that Open CASCADE writes, and an IGES file with a start section of 80-column records whose
// section letter is S. Only regular files are opened: a pipe would wait for a writer.
std::optional<CadFormat> FormatOfContent(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind("ISO-10303-21", 0) == 0) return CadFormat::Step;
  if (line.rfind("DBRep_DrawableShape", 0) == 0 || line.rfind("CASCADE Topology V", 0) == 0)
    return CadFormat::Brep;
  if (line.size() == 80 && line[72] == 'S' &&
      std::all_of(line.begin() + 73, line.end(), [](unsigned char c) { return std::isdigit(c); }))
    return CadFormat::Iges;
  return std::nullopt;
}

}  // namespace

std::optional<CadFormat> CadFormatOf(const std::string& path) {
  if (const std::optional<CadFormat> format = FormatOfExtension(LowerCaseExtension(path)))
    return format;
  return FormatOfContent(path);
}

}  // namespace Mivo::Translate
