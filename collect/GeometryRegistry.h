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
};

}  // namespace Mivo
