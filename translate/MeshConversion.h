#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <assimp/mesh.h>

#include "hostmodel/PolygonMesh.h"
#include "translate/Transform.h"

namespace Mivo::Translate {

// An assimp mesh and the render style of its material, if it has one.
struct StyledMesh {
  const aiMesh* mesh;
  const std::optional<UTF8String>* style;
};

struct PolygonCounts {
  std::uint64_t triangles = 0;
  std::uint64_t larger = 0;  // polygons of more than three corners
};

// Faces of at least three corners: points and lines are no polygons.
std::uint64_t PolygonCount(const aiMesh& mesh);

// Fills out with the polygons of the meshes, positions mapped by toOutput; under a mirroring
// transform each polygon's corners are reversed, so they still wind counter-clockwise. The mesh carries the first mesh's style when every mesh has one;
// meshes of different styles give each polygon its own. Adds to counts; answers false when a
// face names a vertex that its mesh does not have.
bool FillMesh(HostModel::PolygonMesh& out, const std::vector<StyledMesh>& meshes,
              const Transform& toOutput, PolygonCounts& counts);

}  // namespace Mivo::Translate
