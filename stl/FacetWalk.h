#pragma once

#include <cstdint>

#include "host/ModelObjects.h"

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

}  // namespace Mivo
