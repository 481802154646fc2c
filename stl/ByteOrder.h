#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/NumericConverter.h"

namespace Mivo {

// Binary STL is little-endian. Values are copied in memory order, reversed on a big-endian host.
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

// Writes x, y and z as float32, 12 bytes; answers the end.
inline char* WriteFloatTriple(char* out, double x, double y, double z, bool reverse) {
  out = WriteValue(out, NumericConverter::DoubleToFloat(x), reverse);
  out = WriteValue(out, NumericConverter::DoubleToFloat(y), reverse);
  return WriteValue(out, NumericConverter::DoubleToFloat(z), reverse);
}

}  // namespace Mivo
