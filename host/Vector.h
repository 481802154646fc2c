// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"

namespace Mivo {

// A 3D vector of doubles.
class MIVO_API Vector {
 public:
  constexpr Vector() = default;
  constexpr Vector(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  constexpr double X() const { return x_; }
  constexpr double Y() const { return y_; }
  constexpr double Z() const { return z_; }

 private:
  double x_ = 0.0, y_ = 0.0, z_ = 0.0;
};

// Cross product a x b.
constexpr Vector operator*(const Vector& a, const Vector& b) {
  return Vector(a.Y() * b.Z() - a.Z() * b.Y(), a.Z() * b.X() - a.X() * b.Z(),
                a.X() * b.Y() - a.Y() * b.X());
}

// A vector of length one.
class MIVO_API UnitVector : public Vector {
 public:
  // The unit vector along v; the zero vector (and a vector with a non-finite length) stays zero,
  // which STL readers take as "compute the normal yourself".
  static UnitVector Normalise(const Vector& v);

 private:
  explicit constexpr UnitVector(const Vector& v) : Vector(v) {}
};

}  // namespace Mivo
