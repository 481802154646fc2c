#pragma once

#include "host/ModelObjects.h"
#include "host/Vector.h"
#include "stl/VectorLanes.h"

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
#if defined(__SSE2__)
  // The same operations as below, lane by lane, so the same doubles.
  const __m128d axy = _mm_sub_pd(LanesXY(p1), LanesXY(p0));
  const __m128d bxy = _mm_sub_pd(LanesXY(p2), LanesXY(p0));
  const __m128d az = _mm_sub_sd(LaneZ(p1), LaneZ(p0));
  const __m128d bz = _mm_sub_sd(LaneZ(p2), LaneZ(p0));
  // u x v = (uy vz - uz vy, uz vx - ux vz, ux vy - uy vx), with u, v = a, b or b, a.
  const __m128d uxy = clockwise ? bxy : axy, vxy = clockwise ? axy : bxy;
  const __m128d uz = clockwise ? bz : az, vz = clockwise ? az : bz;  // in lane 0
  // (uy, uz) (vz, vx) - (uz, ux) (vy, vz), and ux vy - uy vx.
  const __m128d xy = _mm_sub_pd(
      _mm_mul_pd(_mm_unpackhi_pd(uxy, _mm_unpacklo_pd(uz, uz)), _mm_unpacklo_pd(vz, vxy)),
      _mm_mul_pd(_mm_unpacklo_pd(uz, uxy), _mm_unpackhi_pd(vxy, _mm_unpacklo_pd(vz, vz))));
  const __m128d z = _mm_sub_sd(_mm_mul_sd(uxy, _mm_unpackhi_pd(vxy, vxy)),
                               _mm_mul_sd(_mm_unpackhi_pd(uxy, uxy), vxy));
  double out[3];
  _mm_storeu_pd(out, xy);
  _mm_store_sd(out + 2, z);
  return Vector(out[0], out[1], out[2]);
#else
  const Vector a(p1.X() - p0.X(), p1.Y() - p0.Y(), p1.Z() - p0.Z());
  const Vector b(p2.X() - p0.X(), p2.Y() - p0.Y(), p2.Z() - p0.Z());
  return clockwise ? b * a : a * b;
#endif
}

// The facet normal of cross as binary STL stores it: UnitVector::Normalise(cross), each
// component rounded to float as NumericConverter::DoubleToFloat rounds it, bit for bit.
void FloatFacetNormal(const Vector& cross, float normal[3]);

// FloatFacetNormal of each of n cross products, two at a time where the hardware can.
void FloatFacetNormals(const Vector* cross, int n, float (*normal)[3]);

}  // namespace Mivo
