/*
 * Chooses a readable name for a part: the node's, else its first mesh's, else the file's base
 * name. Names that look generated, or are empty, are passed over.
 */
#include "translate/PartNames.h"

#include <cctype>

namespace Mivo::Translate {

namespace {

// "prefix[digits]"
bool IsIndexName(const std::string& name, const std::string& prefix) {
  // The 3 stands for two brackets and at least one digit: nodes[0] has 5 + 3 characters.
  if (name.size() < prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name[prefix.size()] != '[' || name.back() != ']') return false;
  for (std::size_t i = prefix.size() + 1; i + 1 < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

bool IsMadeUpName(const std::string& name) {
  return name.empty() || (name.front() == '<' && name.back() == '>') ||
         IsIndexName(name, "nodes") || IsIndexName(name, "meshes") || name == "defaultobject";
}

std::string PartName(const aiNode& node, const aiMesh& firstMesh, const std::string& baseName) {
  if (!IsMadeUpName(node.mName.C_Str())) return node.mName.C_Str();
  if (!IsMadeUpName(firstMesh.mName.C_Str())) return firstMesh.mName.C_Str();
  return baseName;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot is kept: .stl stays .stl, while a.b.stl becomes a.b.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace Mivo::Translate
