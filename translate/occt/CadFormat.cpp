// SPDX-License-Identifier: MIT
#include "translate/occt/CadFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

// Enough of a file for its first line and, in an exchange structure, its header section, which
// comes first. Nothing beyond it is read, however long the file or its first line.
constexpr std::size_t kHead = 64 * 1024;

std::optional<CadFormat> FormatOfExtension(const std::string& extension) {
  if (extension == "step" || extension == "stp") return CadFormat::Step;
  if (extension == "iges" || extension == "igs") return CadFormat::Iges;
  if (extension == "brep") return CadFormat::Brep;
  return std::nullopt;
}

// The first bytes of a regular file, at most kHead; empty for anything else. The file is opened
// without waiting, so that a pipe named like a model does not wait for a writer.
std::string Head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string head;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(kHead);
    std::size_t size = 0;
    while (size < kHead) {
      const ssize_t n = ::read(fd, head.data() + size, kHead - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
    }
    head.resize(size);
  }
  ::close(fd);
  return head;
}

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The first schema name that an exchange structure's header lists in FILE_SCHEMA, upper case;
// empty when the header names none. Strings and comments are stepped over, so that a file name
// or description that mentions the keyword does not count.
std::string FirstSchema(const std::string& head) {
  std::size_t at = 0;
  const auto skipBlank = [&] {
    while (at < head.size()) {
      if (std::isspace(static_cast<unsigned char>(head[at]))) {
        ++at;
      } else if (head.compare(at, 2, "/*") == 0) {
        const std::size_t end = head.find("*/", at + 2);
        at = end == std::string::npos ? head.size() : end + 2;
      } else {
        break;
      }
    }
  };
  while (at < head.size()) {
    skipBlank();
    if (at >= head.size()) break;
    if (head[at] == '\'') {  // a string; '' stands for a quote inside it
      for (++at; at < head.size(); ++at) {
        if (head[at] != '\'') continue;
        if (at + 1 < head.size() && head[at + 1] == '\'') {
          ++at;
          continue;
        }
        break;
      }
      ++at;
      continue;
    }
    if (!IsWordCharacter(head[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < head.size() && IsWordCharacter(head[at])) ++at;
    const std::string word = head.substr(start, at - start);
    if (word == "ENDSEC" || word == "DATA") break;
    if (word != "FILE_SCHEMA") continue;
    for (const char expected : {'(', '(', '\''}) {
      skipBlank();
      if (at >= head.size() || head[at] != expected) return {};
      ++at;
    }
    std::string schema;
    while (at < head.size() && head[at] == ' ') ++at;
    while (at < head.size() && head[at] != '\'' && head[at] != ' ' && head[at] != '{')
      schema += static_cast<char>(std::toupper(static_cast<unsigned char>(head[at++])));
    return schema;
  }
  return {};
}

enum class Schema { Step, Ifc, Unknown };

// IFC (IFC2X3, IFC4, ...) shares STEP's exchange structure; the STEP application protocols name
// themselves by their long names (AP203's CONFIG_CONTROL_DESIGN, AP214's AUTOMOTIVE_DESIGN) or by
// their numbers (AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF, AP203_...).
Schema KindOfSchema(const std::string& schema) {
  if (schema.rfind("IFC", 0) == 0) return Schema::Ifc;
  if (schema.rfind("AUTOMOTIVE_DESIGN", 0) == 0 || schema.rfind("CONFIG_CONTROL_DESIGN", 0) == 0 ||
      (schema.size() > 2 && schema.rfind("AP", 0) == 0 &&
       std::isdigit(static_cast<unsigned char>(schema[2]))))
    return Schema::Step;
  return Schema::Unknown;
}

}  // namespace

std::optional<CadFormat> CadFormatOf(const std::string& path) {
  const std::string head = Head(path);
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string extension = LowerCaseExtension(path);
  // An exchange structure is STEP or IFC, whatever its name says, as its header tells; one whose
  // schema is neither goes by its name.
  if (line.rfind("ISO-10303-21", 0) == 0) {
    switch (KindOfSchema(FirstSchema(head))) {
      case Schema::Step:
        return CadFormat::Step;
      case Schema::Ifc:
        return std::nullopt;
      case Schema::Unknown:
        if (extension == "ifc") return std::nullopt;
        return CadFormat::Step;
    }
  }
  if (const std::optional<CadFormat> format = FormatOfExtension(extension)) return format;
  // A BREP file opens with the topology header that Open CASCADE writes, an IGES file with a
  // start section of 80-column records whose section letter is S.
  if (line.rfind("DBRep_DrawableShape", 0) == 0 || line.rfind("CASCADE Topology V", 0) == 0)
    return CadFormat::Brep;
  if (line.size() == 80 && line[72] == 'S' &&
      std::all_of(line.begin() + 73, line.end(), [](unsigned char c) { return std::isdigit(c); }))
    return CadFormat::Iges;
  return std::nullopt;
}

}  // namespace Mivo::Translate
