#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/Vector.h"

namespace Mivo {

#if defined(__SSE2__)

// A Vector's components as SSE2 lanes, loaded the way the host stores the Vectors it answers
// (x and y together, then z): a load that straddles two of the host's stores cannot be forwarded
// from them and waits until they reach the cache, which costs more than the rest of a facet.
static_assert(sizeof(Vector) == 3 * sizeof(double), "a Vector is x, y and z, one after the other");

inline __m128d LanesXY(const Vector& v) {
  return _mm_loadu_pd(reinterpret_cast<const double*>(&v));
}
inline __m128d LaneZ(const Vector& v) {
  return _mm_load_sd(reinterpret_cast<const double*>(&v) + 2);
}

#endif

}  // namespace Mivo
