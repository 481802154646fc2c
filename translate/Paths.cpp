/*
 * Splits paths at the last slash as plain text, without asking the file system.
 */
#include "translate/Paths.h"

namespace Mivo::Translate {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For /a.stl the text before the slash is empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Just the last extension goes, and a name like .cfg stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace Mivo::Translate
