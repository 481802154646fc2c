#pragma once

#include "host/ModelObjects.h"
#include "host/Vector.h"

namespace Mivo {

// A triangle's normal before it is normalised: the cross product of two edges, by the right-hand
// rule over its corners, reversed for a mesh that winds clockwise. The facet normal is its unit
// vector (UnitVector::Normalise: zero for a degenerate triangle). The writers normalise a batch
// of these at a time, so that the divisions and square roots of one facet overlap the host calls
// and arithmetic of the others instead of holding them up.
inline Vector FacetCross(const IPolygonMesh& mesh, const IPolygon& triangle) {
  const std::uint32_t* corner = triangle.VertexIndices();
  const Vector p0 = mesh.VertexPosition(corner[0]);
  const Vector p1 = mesh.VertexPosition(corner[1]);
  const Vector p2 = mesh.VertexPosition(corner[2]);
  // Asked before the arithmetic, so that the edges need not be kept across the call.
  const bool clockwise = mesh.IsClockwise() != 0;
  const Vector a(p1.X() - p0.X(), p1.Y() - p0.Y(), p1.Z() - p0.Z());
  const Vector b(p2.X() - p0.X(), p2.Y() - p0.Y(), p2.Z() - p0.Z());
  return clockwise ? b * a : a * b;
}

// The facet normal of cross as binary STL stores it: UnitVector::Normalise(cross), each
// component rounded to float as NumericConverter::DoubleToFloat rounds it, bit for bit.
void FloatFacetNormal(const Vector& cross, float normal[3]);

// FloatFacetNormal of each of n cross products, two at a time where the hardware can.
void FloatFacetNormals(const Vector* cross, int n, float (*normal)[3]);

}  // namespace Mivo
