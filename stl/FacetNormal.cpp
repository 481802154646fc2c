#include "stl/FacetNormal.h"

#include "host/NumericConverter.h"

namespace Mivo {

// Out of line: it is rarely taken, and the writers' loops stay short without it.
void HostFloatFacetNormal(const Vector& cross, float normal[3]) {
  const UnitVector unit = UnitVector::Normalise(cross);
  normal[0] = NumericConverter::DoubleToFloat(unit.X());
  normal[1] = NumericConverter::DoubleToFloat(unit.Y());
  normal[2] = NumericConverter::DoubleToFloat(unit.Z());
}

}  // namespace Mivo
