// SPDX-License-Identifier: MIT
// Turning the stream of meshes, sets, parts and the file into the meshes of each output file.

#include "collect/GeometryRegistry.h"
#include "collect/OutputNaming.h"
#include "consumer/STLConsumerImpl.h"

namespace Mivo {

namespace {

// Appends the registered meshes among the children of a part, a set or the file, in child order;
// a listed set contributes its own meshes at its place, one level deep.
template <class Container>
void GatherChildren(STLConsumerImpl& impl, const Container& container) {
  const GeometryRegistry& registry = *impl.geometry;
  const std::uint64_t count = container.ChildCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const UTF8String id = container.Child(i).Id();
    if (impl.AddMeshById(id)) continue;
    const auto set = registry.geometricSets.find(id);
    if (set == registry.geometricSets.end() || !set->second) continue;
    const IGeometricSet& members = *set->second;
    const std::uint64_t memberCount = members.ChildCount();
    for (std::uint64_t j = 0; j < memberCount; ++j) impl.AddMeshById(members.Child(j).Id());
  }
}

}  // namespace

// Outside a run there is nowhere to keep anything; such calls are ignored.
STLConsumerImpl::Result STLConsumerImpl::Consume(IPolygonMesh* mesh) {
  if (geometry && mesh) geometry->meshes[mesh->ObjectId()] = mesh;
  return IConsumer::ObjectRetained;
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IGeometricSet* set) {
  if (geometry && set) geometry->geometricSets[set->ObjectId()] = set;
  return IConsumer::ObjectRetained;
}

bool STLConsumerImpl::AddMeshById(const UTF8String& id) {
  const auto found = geometry->meshes.find(id);
  if (found == geometry->meshes.end() || !found->second) return false;
  geometry->selectedMeshes.push_back(found->second);
  return true;
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IPart* part) {
  if (!geometry || !part || part->ChildCount() == 0) return IConsumer::ObjectReleasable;
  SelectPartStyle(part);
  geometry->selectedMeshes.clear();
  GatherChildren(*this, *part);
  UTF8String path(outputPath);
  if (options->FileSaveMode() == STLConsumerOptions::FilePerPart) {
    // The name is taken even if the part yields no file, so names do not depend on content.
    path = PartFilePath(path, part->Name(), *uniqueNames);
  }
  WriteSelected(path);
  geometry->selectedMeshes.clear();
  return IConsumer::ObjectReleasable;
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IFile* file) {
  if (!geometry || !file) return IConsumer::ObjectReleasable;
  geometry->selectedMeshes.clear();
  GatherChildren(*this, *file);
  // Geometry directly under the file counts only for models whose parts wrote nothing.
  if (!geometry->selectedMeshes.empty() && filesWritten == 0) WriteSelected(UTF8String(outputPath));
  geometry->selectedMeshes.clear();
  return IConsumer::ObjectReleasable;
}

void STLConsumerImpl::WriteSelected(const UTF8String& path) {
  if (options->WantBinary()) {
    WriteBinaryStl(path);
  } else {
    WriteAsciiStl(path);
  }
}

}  // namespace Mivo
