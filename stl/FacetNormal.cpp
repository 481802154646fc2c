// SPDX-License-Identifier: MIT
#include "stl/FacetNormal.h"

#include "host/NumericConverter.h"
#include "stl/ScientificFormat.h"

namespace Mivo {

// Out of line: it is rarely taken, and the writers' loops stay short without it.
void HostFloatFacetNormal(const Vector& cross, float normal[3]) {
  const UnitVector unit = UnitVector::Normalise(cross);
  normal[0] = NumericConverter::DoubleToFloat(unit.X());
  normal[1] = NumericConverter::DoubleToFloat(unit.Y());
  normal[2] = NumericConverter::DoubleToFloat(unit.Z());
}

// The reciprocal square root gives components within 10 ulps of the host's, so their text is the
// host's wherever FormatScientificLineIfClear vouches for it. A component rounded away to zero
// from a nonzero one might be the host's smallest subnormal instead, so a zero must come from a
// zero of the cross product, as the host's zeros do.
char* FormatFacetNormal(const Vector& cross, char* out) {
  double q[3];
  if (FastUnitVector(cross, q) && (q[0] != 0 || cross.X() == 0) && (q[1] != 0 || cross.Y() == 0) &&
      (q[2] != 0 || cross.Z() == 0)) {
    if (char* end = FormatScientificLineIfClear(q[0], q[1], q[2], out)) return end;
  }
  const UnitVector unit = UnitVector::Normalise(cross);
  return FormatScientificLine(unit.X(), unit.Y(), unit.Z(), out);
}

}  // namespace Mivo
