#include "stl/FacetNormal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/NumericConverter.h"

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

namespace Mivo {

namespace {

constexpr std::uint64_t kMargin = 256;
constexpr std::uint64_t kMidpoint = std::uint64_t(1) << 28;
constexpr std::uint64_t kLowBits = (std::uint64_t(1) << 29) - 1;

// q rounds to float as every value within kMargin ulps of it does.
bool RoundsClear(double q) {
  // A zero is a zero component, or one so far below the smallest float that the host's is as
  // well; either way both are zeros of the component's sign.
  if (q == 0.0) return true;
  if (!(std::fabs(q) >= 0x1p-125)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  return (bits & kLowBits) - (kMidpoint - kMargin) > 2 * kMargin;
}

}  // namespace

void FloatFacetNormal(const Vector& cross, float normal[3]) {
  const double x = cross.X(), y = cross.Y(), z = cross.Z();
  const double squares = x * x + y * y + z * z;
  // Within these bounds no square overflows, and the squares that underflow (below 2^-1022) are
  // too small against the sum to matter. NaN and infinities fail the test.
  if (squares >= 0x1p-900 && squares <= 0x1p+1000) {
    const double scale = 1.0 / std::sqrt(squares);
    const double qx = x * scale, qy = y * scale, qz = z * scale;
    if (RoundsClear(qx) && RoundsClear(qy) && RoundsClear(qz)) {
      normal[0] = static_cast<float>(qx);
      normal[1] = static_cast<float>(qy);
      normal[2] = static_cast<float>(qz);
      return;
    }
  }
  const UnitVector unit = UnitVector::Normalise(cross);
  normal[0] = NumericConverter::DoubleToFloat(unit.X());
  normal[1] = NumericConverter::DoubleToFloat(unit.Y());
  normal[2] = NumericConverter::DoubleToFloat(unit.Z());
}

}  // namespace Mivo
