#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/NumericConverter.h"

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

}  // namespace Mivo
