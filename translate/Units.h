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
// modelUnitInMetres long, as the file states it or as the user said (givenByUser). A model
// whose unit is not known is taken as given.
UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres, bool givenByUser,
                       const ModelingServiceSettings& services);

// The spelling of a unit of ours that is metres long ("mm"), empty for another length.
std::string UnitNameOf(double metres);

}  // namespace Mivo::Translate
