// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "host/ModelObjects.h"
#include "host/Vector.h"

namespace Mivo {

// Calls facet(i, polygon) for every polygon of the mesh that is a triangle, in polygon order.
// A missing polygon or one with other than three corners is skipped, not split. Both writers
// and the facet count walk meshes through here, so they always agree.
template <class Facet>
void ForEachFacet(const IPolygonMesh& mesh, Facet&& facet) {
  const std::uint32_t count = mesh.PolygonCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    const IPolygon* polygon = nullptr;
    mesh.GetPolygon(i, polygon);
    if (polygon && polygon->VertexCount() == 3) facet(i, *polygon);
  }
}

// The facets of the meshes, counted by a walk of their own, as the writers will write them. A
// mesh listed more than once is walked once and counted as often as it is listed.
std::uint64_t CountFacets(const std::vector<IPolygonMesh*>& meshes);

// The three corners of one facet, in the polygon's order, as the host answered them.
struct FacetCorners {
  Vector p[3];
};

// Calls facet(i, corners) for every facet, in the order of ForEachFacet. Each facet asks the
// host for its VertexIndices() once and for each corner's VertexPosition once; its normal and
// its corners are made from the same answers.
template <class Facet>
void ForEachFacetCorners(const IPolygonMesh& mesh, Facet&& facet) {
  ForEachFacet(mesh, [&](std::uint32_t i, const IPolygon& triangle) {
    const std::uint32_t* index = triangle.VertexIndices();
    const FacetCorners corners{{mesh.VertexPosition(index[0]), mesh.VertexPosition(index[1]),
                                mesh.VertexPosition(index[2])}};
    facet(i, corners);
  });
}

}  // namespace Mivo
