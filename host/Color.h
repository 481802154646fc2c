// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"

namespace Mivo {

// An RGBA colour held as fractions 0 ... 1. A default colour is opaque black.
class MIVO_API Color {
 public:
  Color() = default;
  Color(int r, int g, int b, int a = 255);
  static Color FromFractions(double r, double g, double b, double a = 1.0);

  // Components as integers 0 ... 255 (rounded; outside that range when the fraction is).
  int Red() const;
  int Green() const;
  int Blue() const;
  int Alpha() const;
  double FractionRed() const { return r_; }
  double FractionGreen() const { return g_; }
  double FractionBlue() const { return b_; }
  double FractionAlpha() const { return a_; }

 private:
  double r_ = 0.0, g_ = 0.0, b_ = 0.0, a_ = 1.0;
};

}  // namespace Mivo
