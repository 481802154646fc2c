#include "stl/FacetNormal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Within these bounds no square overflows, and the squares that underflow (below 2^-1022) are
// too small against the sum to matter. NaN and infinities fail the test.
constexpr double kLeastSquares = 0x1p-900;
constexpr double kMostSquares = 0x1p+1000;
constexpr double kLeastComponent = 0x1p-125;

// q rounds to float as every value within kMargin ulps of it does.
bool RoundsClear(double q) {
  // A zero is a zero component, or one so far below the smallest float that the host's is as
  // well; either way both are zeros of the component's sign.
  if (q == 0.0) return true;
  if (!(std::fabs(q) >= kLeastComponent)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  return (bits & kLowBits) - (kMidpoint - kMargin) > 2 * kMargin;
}

#if defined(__SSE2__)

// RoundsClear of both lanes, as all ones or all zeros per lane.
__m128d RoundsClear2(__m128d q) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), q);
  const __m128d normalFloat = _mm_cmpge_pd(magnitude, _mm_set1_pd(kLeastComponent));
  // The bits tested lie in the low half of each lane: there, (bits & kLowBits) - (kMidpoint -
  // kMargin) falls in [-2^28, 2^28 + kMargin] and is near a midpoint when in [0, 2 kMargin].
  const __m128i low = _mm_and_si128(_mm_castpd_si128(q), _mm_set1_epi64x(kLowBits));
  const __m128i offset =
      _mm_sub_epi32(low, _mm_set1_epi64x(static_cast<std::int64_t>(kMidpoint - kMargin)));
  const __m128i far =
      _mm_or_si128(_mm_cmplt_epi32(offset, _mm_setzero_si128()),
                   _mm_cmpgt_epi32(offset, _mm_set1_epi32(static_cast<int>(2 * kMargin))));
  // Each lane's verdict from its low half, spread over the whole lane.
  const __m128d clear = _mm_castsi128_pd(_mm_shuffle_epi32(far, _MM_SHUFFLE(2, 2, 0, 0)));
  return _mm_or_pd(_mm_cmpeq_pd(q, zero), _mm_and_pd(normalFloat, clear));
}

// FloatFacetNormal of a and b; the lanes that the fast way cannot settle go the scalar way.
void FloatFacetNormalPair(const Vector& a, const Vector& b, float* na, float* nb) {
  const __m128d x = _mm_set_pd(b.X(), a.X());
  const __m128d y = _mm_set_pd(b.Y(), a.Y());
  const __m128d z = _mm_set_pd(b.Z(), a.Z());
  const __m128d squares =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
  const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(squares, _mm_set1_pd(kLeastSquares)),
                                     _mm_cmple_pd(squares, _mm_set1_pd(kMostSquares)));
  const __m128d scale = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(squares));
  const __m128d qx = _mm_mul_pd(x, scale), qy = _mm_mul_pd(y, scale), qz = _mm_mul_pd(z, scale);
  const __m128d settled = _mm_and_pd(
      inRange, _mm_and_pd(RoundsClear2(qx), _mm_and_pd(RoundsClear2(qy), RoundsClear2(qz))));
  const int lanes = _mm_movemask_pd(settled);
  // Lane 0 is a, lane 1 is b; each float pair holds (a, b) of one component.
  float fx[4], fy[4], fz[4];
  _mm_storeu_ps(fx, _mm_cvtpd_ps(qx));
  _mm_storeu_ps(fy, _mm_cvtpd_ps(qy));
  _mm_storeu_ps(fz, _mm_cvtpd_ps(qz));
  if (lanes & 1) {
    na[0] = fx[0], na[1] = fy[0], na[2] = fz[0];
  } else {
    FloatFacetNormal(a, na);
  }
  if (lanes & 2) {
    nb[0] = fx[1], nb[1] = fy[1], nb[2] = fz[1];
  } else {
    FloatFacetNormal(b, nb);
  }
}

#endif

}  // namespace

void FloatFacetNormal(const Vector& cross, float normal[3]) {
  const double x = cross.X(), y = cross.Y(), z = cross.Z();
  const double squares = x * x + y * y + z * z;
  if (squares >= kLeastSquares && squares <= kMostSquares) {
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

void FloatFacetNormals(const Vector* cross, int n, float (*normal)[3]) {
  int k = 0;
#if defined(__SSE2__)
  for (; k + 1 < n; k += 2) FloatFacetNormalPair(cross[k], cross[k + 1], normal[k], normal[k + 1]);
#endif
  for (; k < n; ++k) FloatFacetNormal(cross[k], normal[k]);
}

}  // namespace Mivo
