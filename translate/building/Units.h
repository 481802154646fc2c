// SPDX-License-Identifier: MIT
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

// The unit's option spelling, e.g. "mm".
const char* UnitName(UnitTypeEnum unit);

// The unit of that spelling; none for a name that is not one of ours.
std::optional<UnitTypeEnum> UnitNamed(const std::string& name);

// The length of a unit in metres.
double MetresPer(UnitTypeEnum unit);

// The unit that the consumer's unit settings ask positions to be written in; none when they ask
// for no conversion to a constant unit. One answer for a reader that scales as it reads and for
// the host that scales what the others give.
std::optional<UnitTypeEnum> TargetUnit(const ModelingServiceSettings& services);

// The scaling that the consumer's unit settings ask for, from a model whose unit is
// modelUnitInMetres long, as the file states it or as the user said (givenByUser). A model
// whose unit is not known is taken as given. A model that its reader scaled as it read
// (alreadyScaled) keeps the factor 1, and the description names its unit also when none was
// asked for, since STL files state none.
UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres, bool givenByUser,
                       bool alreadyScaled, const ModelingServiceSettings& services);

// The spelling of a unit of ours that is metres long ("mm"), empty for another length.
std::string UnitNameOf(double metres);

}  // namespace Mivo::Translate
