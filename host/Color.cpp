// SPDX-License-Identifier: MIT
#include "host/Color.h"

#include <cmath>
#include <limits>

namespace Mivo {

namespace {

int ToComponent(double fraction) {
  // Halves round away from zero: 0.5 gives 127.5 and then 128.
  const double scaled = std::round(fraction * 255.0);
  // NaN and huge fractions stay representable so that callers can clamp them.
  if (!(scaled > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  // Both tests are negated so that NaN, which fails every comparison, returns at the first;
  // casting it would be undefined.
  if (!(scaled < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(scaled);
}

}  // namespace

Color::Color(int r, int g, int b, int a)
    : r_(r / 255.0), g_(g / 255.0), b_(b / 255.0), a_(a / 255.0) {}

// Nothing is clamped: a fraction of 1.5 is kept, and Red() answers 383.
Color Color::FromFractions(double r, double g, double b, double a) {
  Color c;
  c.r_ = r, c.g_ = g, c.b_ = b, c.a_ = a;
  return c;
}

int Color::Red() const {
  return ToComponent(r_);
}
int Color::Green() const {
  return ToComponent(g_);
}
int Color::Blue() const {
  return ToComponent(b_);
}
int Color::Alpha() const {
  return ToComponent(a_);
}

}  // namespace Mivo
