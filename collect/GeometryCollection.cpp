// SPDX-License-Identifier: MIT
// Turning the stream of meshes, sets, parts and the file into the meshes of each output file.

#include <cstdint>

#include "collect/GeometryRegistry.h"

namespace Mivo {

namespace {

// Resolves the child ids of a part or file to registered meshes and appends them to
// selectedMeshes. One template serves both container kinds, which need only ChildCount and Child.
// Nothing is cleared here, so the caller empties the list before gathering for a new file.
template <class Container>
void Gather(GeometryRegistry& registry, const Container& container) {
  const std::uint64_t count = container.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const UTF8String id = container.Child(i).Id();
    // Meshes are tried first, so an id registered both as a mesh and as a set counts as the mesh.
    if (registry.AddMeshById(id)) continue;
    const auto set = registry.geometricSets.find(id);
    // Ids that name neither are skipped without an error.
    if (set == registry.geometricSets.end() || !set->second) continue;
    const IGeometricSet& members = *set->second;
    const std::uint64_t memberCount = members.ChildCount();
    for (std::uint64_t j = 0; j < memberCount; ++j) registry.AddMeshById(members.Child(j).Id());
  }
}

}  // namespace

bool GeometryRegistry::AddMeshById(const UTF8String& id) {
  const auto found = meshes.find(id);
  if (found == meshes.end() || !found->second) return false;
  selectedMeshes.push_back(found->second);
  return true;
}

void GeometryRegistry::GatherChildren(const IPart& part) {
  Gather(*this, part);
}

void GeometryRegistry::GatherChildren(const IFile& file) {
  Gather(*this, file);
}

}  // namespace Mivo
