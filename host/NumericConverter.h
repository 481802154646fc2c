// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/Export.h"

namespace Mivo {

// Checked conversions between the host's number types.
class MIVO_API NumericConverter {
 public:
  // Throws std::out_of_range when the value does not fit.
  static int SizeToInt(std::uint64_t value);
  static std::uint16_t IntToUShort(int value);
  // Rounds to the nearest float; beyond the float range gives an infinity of the same sign, as
  // IEEE rounding does. NaN stays NaN.
  static float DoubleToFloat(double value) {
    // The C++ cast is undefined outside the float range; the hardware conversion is exactly this.
    constexpr double kOverflow = 3.4028235677973366e+38;  // FLT_MAX + half an ulp
    if (value >= kOverflow) return __builtin_inff();
    if (value <= -kOverflow) return -__builtin_inff();
    return static_cast<float>(value);
  }
};

}  // namespace Mivo
