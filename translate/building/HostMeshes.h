// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "hostmodel/Model.h"
#include "translate/building/Palette.h"
#include "translate/model/ImportedModel.h"
#include "translate/model/Transform.h"

namespace Mivo::Translate {

// A mesh of a part with the palette index of the colour its polygons fall back to: the mesh's
// own, else its instance's, else none.
struct PartMesh {
  const ImportedMesh* mesh;
  std::uint32_t fallback;
};

// How the facets of one part are coloured: a polygon's own colour, else its mesh's fallback;
// when any facet of the part has a colour, those without get the neutral grey. The part's
// colour is the one that covers most of its facets.
class PartColors {
 public:
  PartColors(Palette& palette, const std::vector<PartMesh>& meshes);
  // Palette index of a polygon's colour; kNone only when no facet of the part has one.
  std::uint32_t PolygonColor(const PartMesh& mesh, std::size_t polygon) const;
  std::uint32_t Majority() const { return majority_; }

 private:
  Palette& palette_;
  std::uint32_t neutral_ = Palette::kNone;  // kNone while the part has no colour
  std::uint32_t majority_ = Palette::kNone;
};

struct FacetCounts {
  std::uint64_t triangles = 0;  // handed to the plug-in
  std::uint64_t larger = 0;     // polygons of more than three corners, which STL does not hold
  std::uint64_t nonFinite = 0;  // polygons with a corner at an infinite or undefined position
};

// Fills out with the polygons of the meshes, positions mapped by toOutput. Under a mirroring
// transform each polygon's corners are reversed, so they still wind counter-clockwise. Polygons
// with a corner that is not finite as a float (after toOutput) are left out. The mesh's style is
// the colour of most of its polygons; the others get styles of their own, added to the model now:
// before the part that lists the mesh, as the plug-in needs. Adds to counts. Answers false when the
// meshes' polygons do not add up or name a vertex that their mesh does not have.
bool FillMesh(HostModel::PolygonMesh& out, const std::vector<PartMesh>& meshes,
              const PartColors& colors, Palette& palette, const Transform& toOutput,
              FacetCounts& counts);

}  // namespace Mivo::Translate
