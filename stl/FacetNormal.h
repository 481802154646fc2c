// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/ModelObjects.h"
#include "host/Vector.h"
#include "stl/ByteOrder.h"
#include "stl/FacetWalk.h"

namespace Mivo {

// A facet's normal before it is normalised: the cross product of the edges from its first
// corner, a x b, or b x a for a mesh that winds clockwise (the mesh's IsClockwise()). The facet's
// normal is the host's UnitVector::Normalise of it; the writers reach the same floats, or the
// same text, by the faster way below wherever it is sure to agree.
inline Vector FacetCross(const FacetCorners& corners, bool clockwise) {
  const Vector& p0 = corners.p[0];
  const Vector& p1 = corners.p[1];
  const Vector& p2 = corners.p[2];
#if defined(__SSE2__)
  // The edges' x and y two at a time, each corner read as the host stored it (see LanesXY).
  const __m128d p0xy = LanesXY(p0);
  const __m128d axy = _mm_sub_pd(LanesXY(p1), p0xy), bxy = _mm_sub_pd(LanesXY(p2), p0xy);
  const Vector a(_mm_cvtsd_f64(axy), _mm_cvtsd_f64(_mm_unpackhi_pd(axy, axy)), p1.Z() - p0.Z());
  const Vector b(_mm_cvtsd_f64(bxy), _mm_cvtsd_f64(_mm_unpackhi_pd(bxy, bxy)), p2.Z() - p0.Z());
#else
  const Vector a(p1.X() - p0.X(), p1.Y() - p0.Y(), p1.Z() - p0.Z());
  const Vector b(p2.X() - p0.X(), p2.Y() - p0.Y(), p2.Z() - p0.Z());
#endif
  return clockwise ? b * a : a * b;
}

namespace FastNormal {

// The host normalises by dividing by the vector's length; multiplying by the reciprocal of a
// plain square root takes one division in place of six and almost always gives the same floats.
// Every operation is exact to a relative u = 2^-53. The host's length (three divisions, three
// squares, two additions of non-negative terms, a square root and a product) is within 4.5u, so
// its quotients are within 5.5u of the exact ones. Here the sum of squares is within 3u, its
// square root 2.5u, the reciprocal 3.5u and the product 4.5u. The two quotients thus differ by
// less than 10 ulps of the double, and round to the same float unless a midpoint between two
// floats lies that close: a float keeps 24 of the 53 significand bits, and midpoints are where the
// 29 below read exactly 2^28. Components within kMargin ulps of one (a margin that would also
// cover a far less accurate host), components below the normal floats, and vectors so long or
// short that their squares overflow or lose precision, are left to the host.
constexpr std::uint64_t kMargin = 256;
constexpr std::uint64_t kMidpoint = std::uint64_t(1) << 28;
constexpr std::uint64_t kLowBits = (std::uint64_t(1) << 29) - 1;

// Within these bounds no square overflows, and the squares that underflow (below 2^-1022) are
// too small against the sum to matter. NaN and infinities fail the test.
constexpr double kLeastSquares = 0x1p-900;
constexpr double kMostSquares = 0x1p+1000;
// The bits of 2^-125: below it, a component's float would not be a normal one.
constexpr std::uint64_t kLeastComponentBits = std::uint64_t(1023 - 125) << 52;
constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;

// The finite q rounds to float as every value within kMargin ulps of it does. A zero passes: its
// low bits are far from a midpoint's, and the host's component is then a zero of the same sign,
// or one so far below the smallest float that it rounds to that zero.
inline bool RoundsClear(double q) {
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  const std::uint64_t magnitude = bits & ~kSignBit;
  return magnitude - 1 >= kLeastComponentBits - 1 &&
         (bits & kLowBits) - (kMidpoint - kMargin) > 2 * kMargin;
}

}  // namespace FastNormal

// The reciprocal-square-root quotients of cross, each within 4.5u of the exact one (see above),
// or false when its squares would overflow or lose precision, or it is zero, inf or nan.
inline bool FastUnitVector(const Vector& cross, double q[3]) {
  using namespace FastNormal;
  const double x = cross.X(), y = cross.Y(), z = cross.Z();
  const double squares = x * x + y * y + z * z;
  if (!(squares >= kLeastSquares && squares <= kMostSquares)) return false;
  const double scale = 1.0 / std::sqrt(squares);
  q[0] = x * scale;
  q[1] = y * scale;
  q[2] = z * scale;
  return true;
}

// FloatFacetNormal the host's way: UnitVector::Normalise, then NumericConverter::DoubleToFloat.
void HostFloatFacetNormal(const Vector& cross, float normal[3]);

// The facet normal of cross as binary STL stores it: UnitVector::Normalise(cross), each
// component rounded to float as NumericConverter::DoubleToFloat rounds it, bit for bit. A
// reciprocal square root settles nearly every vector; the others go the host's way.
inline void FloatFacetNormal(const Vector& cross, float normal[3]) {
  using namespace FastNormal;
  double q[3];
  if (FastUnitVector(cross, q) && RoundsClear(q[0]) && RoundsClear(q[1]) && RoundsClear(q[2])) {
    normal[0] = static_cast<float>(q[0]);
    normal[1] = static_cast<float>(q[1]);
    normal[2] = static_cast<float>(q[2]);
    return;
  }
  HostFloatFacetNormal(cross, normal);
}

// The numbers of the facet normal of cross as ASCII STL prints them, a space between them and
// '\n' after the last (FormatScientificLine): the text of UnitVector::Normalise(cross), byte for
// byte. Writes at most 3 * kScientificMaxChars + 3 characters.
char* FormatFacetNormal(const Vector& cross, char* out);

}  // namespace Mivo
