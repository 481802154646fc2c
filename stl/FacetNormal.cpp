#include "stl/FacetNormal.h"

namespace Mivo {

Vector FacetNormal(const IPolygonMesh& mesh, const IPolygon& triangle) {
  const std::uint32_t* corner = triangle.VertexIndices();
  const Vector p0 = mesh.VertexPosition(corner[0]);
  const Vector p1 = mesh.VertexPosition(corner[1]);
  const Vector p2 = mesh.VertexPosition(corner[2]);
  const Vector a(p1.X() - p0.X(), p1.Y() - p0.Y(), p1.Z() - p0.Z());
  const Vector b(p2.X() - p0.X(), p2.Y() - p0.Y(), p2.Z() - p0.Z());
  return UnitVector::Normalise(mesh.IsClockwise() == 0 ? a * b : b * a);
}

}  // namespace Mivo
