// SPDX-License-Identifier: MIT
#include "host/NumericConverter.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace Mivo {

// Checks an integer's range before narrowing it and throws std::out_of_range with the offending
// value in the message, so that a caller never receives a wrapped number.
int NumericConverter::SizeToInt(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    throw std::out_of_range("size " + std::to_string(value) + " does not fit an int");
  return static_cast<int>(value);
}

// Accepts 0 to 65535. A bare cast would turn 65536 into 0 and -1 into 65535.
std::uint16_t NumericConverter::IntToUShort(int value) {
  if (value < 0 || value > 0xFFFF)
    throw std::out_of_range("value " + std::to_string(value) + " does not fit 16 bits");
  return static_cast<std::uint16_t>(value);
}

}  // namespace Mivo
