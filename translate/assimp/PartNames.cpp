// SPDX-License-Identifier: MIT
#include "translate/assimp/PartNames.h"

#include <cctype>

namespace Mivo::Translate {

namespace {

// "prefix[digits]"
bool IsIndexName(const std::string& name, const std::string& prefix) {
  // Three more characters are the least: a bracket, one digit, a bracket. "nodes[]" has 7 where 8
  // are needed, so it counts as a real name.
  if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name[prefix.size()] != '[' || name.back() != ']') return false;
  for (std::size_t i = prefix.size() + 1; i + 1 < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

bool IsMadeUpName(const std::string& name) {
  // The test for empty comes first because front and back need a character to look at.
  return name.empty() || (name.front() == '<' && name.back() == '>') ||
         IsIndexName(name, "nodes") || IsIndexName(name, "meshes") || name == "defaultobject";
}

std::string PartName(const aiNode& node, const aiMesh& firstMesh) {
  if (!IsMadeUpName(node.mName.C_Str())) return node.mName.C_Str();
  if (!IsMadeUpName(firstMesh.mName.C_Str())) return firstMesh.mName.C_Str();
  // Both names were made up, so the part stays unnamed.
  return {};
}

}  // namespace Mivo::Translate
