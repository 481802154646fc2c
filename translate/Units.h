#pragma once

#include <optional>
#include <string>

#include "host/Enums.h"
#include "host/ModelingServiceSettings.h"

namespace Mivo::Translate {

// How the host scales positions: by factor, from the model's unit to the one asked for.
struct UnitScale {
  double factor = 1.0;
  // For the report: empty when no unit was asked for, else what was done.
  std::string description;
};

// The length of a unit in metres.
double MetresPer(UnitTypeEnum unit);

// The scaling that the consumer's unit settings ask for, from a model whose unit is
// modelUnitInMetres long. A model whose unit is not known is taken as given. declaredInMetres is
// the unit that the file declares when its reader scaled it to modelUnitInMetres already; the
// description then names it, without --units too.
UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres,
                       const std::optional<double>& declaredInMetres,
                       const ModelingServiceSettings& services);

}  // namespace Mivo::Translate
