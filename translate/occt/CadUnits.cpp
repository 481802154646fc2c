// SPDX-License-Identifier: MIT
#include "translate/occt/CadUnits.h"

namespace Mivo::Translate {

// An output unit alone yields none, because without a declared or model unit there is nothing to
// convert from.
std::optional<double> PositionsUnit(const std::optional<double>& declared,
                                    const CadUnitRequest& units) {
  if (!declared && !units.model) return std::nullopt;
  return units.output ? units.output : units.model ? units.model : declared;
}

double NumbersToPositions(const std::optional<double>& declared, const CadUnitRequest& units) {
  const std::optional<double> numbers = units.model ? units.model : declared;
  const std::optional<double> positions = PositionsUnit(declared, units);
  // Declared 0.001 with output 0.0254 gives about 0.0394; without an output unit both values are
  // equal and the factor is 1.
  return numbers && positions ? *numbers / *positions : 1.0;
}

}  // namespace Mivo::Translate
