// SPDX-License-Identifier: MIT
#include "translate/model/Paths.h"

#include <cctype>

namespace Mivo::Translate {

// Cuts paths apart as plain text at slashes and dots, without asking the file system, so a path
// that ends in a slash has an empty base name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot is part of the name: ".step" stays whole, while "a.b.step" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string LowerCaseExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory, as in "v1.2/part".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace Mivo::Translate
