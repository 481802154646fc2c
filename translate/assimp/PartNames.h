// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <assimp/mesh.h>
#include <assimp/scene.h>

namespace Mivo::Translate {

// Whether a node or mesh name is one that an importer made up for something the file left
// unnamed: empty, in angle brackets ("<OFFRoot>"), the glTF importer's "nodes[3]" and
// "meshes[1]", or the OBJ importer's "defaultobject".
bool IsMadeUpName(const std::string& name);

// The name of the part made from a node: the node's own, else that of its first mesh, else
// empty.
std::string PartName(const aiNode& node, const aiMesh& firstMesh);

}  // namespace Mivo::Translate
