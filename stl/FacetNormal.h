#pragma once

#include "host/ModelObjects.h"
#include "host/Vector.h"

namespace Mivo {

// The unit normal of a triangle, by the right-hand rule over its corners, reversed for a mesh
// that winds clockwise. A degenerate triangle gives the zero vector.
Vector FacetNormal(const IPolygonMesh& mesh, const IPolygon& triangle);

}  // namespace Mivo
