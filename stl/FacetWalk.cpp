// SPDX-License-Identifier: MIT
#include "stl/FacetWalk.h"

#include <unordered_map>

namespace Mivo {

std::uint64_t CountFacets(const std::vector<IPolygonMesh*>& meshes) {
  std::unordered_map<const IPolygonMesh*, std::uint64_t> counted;
  std::uint64_t facets = 0;
  for (const IPolygonMesh* mesh : meshes) {
    const auto entry = counted.try_emplace(mesh, 0);
    std::uint64_t& meshFacets = entry.first->second;
    // entry.second is true only when the mesh was just inserted, so a repeat adds the stored
    // count: A, B, A with 10 and 4 facets gives 24.
    if (entry.second) ForEachFacet(*mesh, [&](std::uint32_t, const IPolygon&) { ++meshFacets; });
    facets += meshFacets;
  }
  return facets;
}

}  // namespace Mivo
