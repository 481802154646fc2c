// SPDX-License-Identifier: MIT
#include "host/Vector.h"

#include <cmath>

namespace Mivo {

UnitVector UnitVector::Normalise(const Vector& v) {
  // hypot avoids overflow and underflow of the squared components for huge and tiny triangles.
  const double length = std::hypot(v.X(), v.Y(), v.Z());
  if (!(length > 0.0) || !std::isfinite(length)) return UnitVector(Vector());
  return UnitVector(Vector(v.X() / length, v.Y() / length, v.Z() / length));
}

}  // namespace Mivo
