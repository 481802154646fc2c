// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/NumericConverter.h"
#include "host/Vector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Mivo {

// Binary STL is little-endian. Values are copied in memory order, reversed on a big-endian host.
// Callers that pass a constant for reverse get no test at all.
template <class T>
inline char* WriteValue(char* out, T value, bool reverse) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (reverse) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
      const unsigned char swap = bytes[i];
      bytes[i] = bytes[sizeof(T) - 1 - i];
      bytes[sizeof(T) - 1 - i] = swap;
    }
  }
  std::memcpy(out, bytes, sizeof(T));
  return out + sizeof(T);
}

inline char* WriteFloats(char* out, const float (&v)[3], bool reverse) {
  out = WriteValue(out, v[0], reverse);
  out = WriteValue(out, v[1], reverse);
  return WriteValue(out, v[2], reverse);
}

// Writes x, y and z as float32 (NumericConverter::DoubleToFloat), 12 bytes; answers the end.
// Values beyond the float range are rare: one test covers all three, and only then does each go
// through the converter's own tests.
inline char* WriteFloatTriple(char* out, double x, double y, double z, bool reverse) {
  constexpr double kMax = std::numeric_limits<float>::max();
  float v[3];
  if ((std::fabs(x) <= kMax) & (std::fabs(y) <= kMax) & (std::fabs(z) <= kMax)) {
    v[0] = static_cast<float>(x);
    v[1] = static_cast<float>(y);
    v[2] = static_cast<float>(z);
  } else {
    v[0] = NumericConverter::DoubleToFloat(x);
    v[1] = NumericConverter::DoubleToFloat(y);
    v[2] = NumericConverter::DoubleToFloat(z);
  }
  return WriteFloats(out, v, reverse);
}

#if defined(__SSE2__)

// A Vector's components as SSE2 lanes, loaded the way a host compiled for this processor stores
// the Vectors it answers (x and y together, then z): a load that straddles two of the host's
// stores cannot be forwarded from them and waits until they reach the cache.
static_assert(sizeof(Vector) == 3 * sizeof(double), "a Vector is x, y and z, one after the other");

inline __m128d LanesXY(const Vector& v) {
  return _mm_loadu_pd(reinterpret_cast<const double*>(&v));
}
inline __m128d LaneZ(const Vector& v) {
  return _mm_load_sd(reinterpret_cast<const double*>(&v) + 2);
}

#endif

// The three corners of a record, 36 bytes: WriteFloatTriple of a, b and c.
inline char* WriteCornerFloats(char* out, const Vector& a, const Vector& b, const Vector& c,
                               bool reverse) {
#if defined(__SSE2__)
  if (!reverse) {
    // Two doubles at a time. The hardware rounds to nearest and gives infinities beyond the
    // float range, which is what DoubleToFloat gives for every value.
    const __m128 axy = _mm_cvtpd_ps(LanesXY(a)), bxy = _mm_cvtpd_ps(LanesXY(b));
    const __m128 cxy = _mm_cvtpd_ps(LanesXY(c));
    const __m128 az = _mm_cvtpd_ps(LaneZ(a)), bz = _mm_cvtpd_ps(LaneZ(b));
    const __m128 first = _mm_movelh_ps(axy, _mm_unpacklo_ps(az, bxy));  // ax ay az bx
    const __m128 by = _mm_shuffle_ps(bxy, bxy, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 second = _mm_movelh_ps(_mm_unpacklo_ps(by, bz), cxy);  // by bz cx cy
    _mm_storeu_ps(reinterpret_cast<float*>(out), first);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 16), second);
    const float cz = _mm_cvtss_f32(_mm_cvtpd_ps(LaneZ(c)));  // records are not float-aligned
    std::memcpy(out + 32, &cz, sizeof cz);
    return out + 36;
  }
#endif
  out = WriteFloatTriple(out, a.X(), a.Y(), a.Z(), reverse);
  out = WriteFloatTriple(out, b.X(), b.Y(), b.Z(), reverse);
  return WriteFloatTriple(out, c.X(), c.Y(), c.Z(), reverse);
}

}  // namespace Mivo
