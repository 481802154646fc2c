#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hostmodel/PolygonMesh.h"
#include "translate/ImportedModel.h"
#include "translate/Transform.h"

namespace Mivo::Translate {

// An imported mesh and the render style of its colour, if it has one.
struct StyledMesh {
  const ImportedMesh* mesh;
  const std::optional<UTF8String>* style;
};

struct PolygonCounts {
  std::uint64_t triangles = 0;
  std::uint64_t larger = 0;  // polygons of more than three corners
};

// Fills out with the polygons of the meshes, positions mapped by toOutput; under a mirroring
// transform each polygon's corners are reversed, so they still wind counter-clockwise. The mesh
// carries the first mesh's style when every mesh has one; meshes of different styles give each
// polygon its own. Adds to counts; answers false when the meshes' polygons do not add up or
// name a vertex that their mesh does not have.
bool FillMesh(HostModel::PolygonMesh& out, const std::vector<StyledMesh>& meshes,
              const Transform& toOutput, PolygonCounts& counts);

}  // namespace Mivo::Translate
