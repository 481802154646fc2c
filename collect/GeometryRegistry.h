// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <vector>

#include "host/ModelObjects.h"
#include "host/Strings.h"

namespace Mivo {

// One run's meshes and geometric sets by object id, and the meshes gathered for the file being
// written. Holds the host's pointers, never owns the objects.
struct GeometryRegistry {
  std::map<UTF8String, IPolygonMesh*> meshes;
  std::map<UTF8String, IGeometricSet*> geometricSets;
  std::vector<IPolygonMesh*> selectedMeshes;  // in output order; may repeat a mesh

  // A later object of an id already registered takes its place.
  void Register(IPolygonMesh& mesh) { meshes[mesh.ObjectId()] = &mesh; }
  void Register(IGeometricSet& set) { geometricSets[set.ObjectId()] = &set; }
  // Appends the mesh registered under `id` to selectedMeshes; false when there is none.
  bool AddMeshById(const UTF8String& id);
  // Appends the registered meshes among the container's children, in child order; a listed set
  // contributes its own meshes at its place, one level deep.
  void GatherChildren(const IPart& part);
  void GatherChildren(const IFile& file);
};

}  // namespace Mivo
