// SPDX-License-Identifier: MIT
#include "translate/building/Units.h"

#include <sstream>

namespace Mivo::Translate {

namespace {

// Maps units to their spellings and lengths, and works out how positions are to be scaled.
// UnitScaleFor asks TargetUnit for the wanted unit and divides the model's unit length by that of
// MetresPer; without both units the factor stays 1. kUnits serves the lookup in both directions.
struct UnitSpelling {
  const char* name;
  UnitTypeEnum unit;
};

constexpr UnitSpelling kUnits[] = {
    {"mm", UnitMillimetre}, {"cm", UnitCentimetre}, {"m", UnitMetre},
    {"in", UnitInch},       {"ft", UnitFoot},
};

}  // namespace

const char* UnitName(UnitTypeEnum unit) {
  for (const UnitSpelling& spelling : kUnits)
    if (unit == spelling.unit) return spelling.name;
  return "?";
}

std::optional<UnitTypeEnum> UnitNamed(const std::string& name) {
  for (const UnitSpelling& spelling : kUnits)
    if (name == spelling.name) return spelling.unit;
  return std::nullopt;
}

double MetresPer(UnitTypeEnum unit) {
  switch (unit) {
    case UnitMillimetre:
      return 0.001;
    case UnitCentimetre:
      return 0.01;
    case UnitMetre:
      return 1.0;
    case UnitInch:
      return 0.0254;
    case UnitFoot:
      return 0.3048;
  }
  return 1.0;
}

std::optional<UnitTypeEnum> TargetUnit(const ModelingServiceSettings& services) {
  const UnitScaleSettings* settings = services.UnitScaleSettings();
  // Missing settings, scaling switched off and any other kind of scaling all count as no target.
  if (!settings || !settings->WantUnitScale() ||
      settings->UnitScaleType() != UnitScaleToConstantUnit)
    return std::nullopt;
  return settings->ConstantTargetUnit();
}

std::string UnitNameOf(double metres) {
  // Compares exactly, so a length that differs from the MetresPer value by a rounding error gets
  // no name.
  for (const UnitTypeEnum unit : {UnitMillimetre, UnitCentimetre, UnitMetre, UnitInch, UnitFoot})
    if (metres == MetresPer(unit)) return UnitName(unit);
  return {};
}

UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres, bool givenByUser,
                       bool alreadyScaled, const ModelingServiceSettings& services) {
  UnitScale scale;
  const std::optional<UnitTypeEnum> target = TargetUnit(services);
  std::ostringstream text;
  if (!target) {
    if (alreadyScaled && modelUnitInMetres) {
      text << "model unit " << *modelUnitInMetres << " m, written unconverted";
      scale.description = text.str();
    }
    return scale;
  }
  if (!modelUnitInMetres) {
    text << "the model states no unit; positions taken as " << UnitName(*target);
  } else {
    // From inches to millimetres this is 0.0254 / 0.001, about 25.4.
    const double factor = *modelUnitInMetres / MetresPer(*target);
    // Positions that the reader has converted must not be scaled twice; the description still
    // tells the conversion's factor.
    if (!alreadyScaled) scale.factor = factor;
    text << "model unit " << *modelUnitInMetres << " m" << (givenByUser ? " (--model-units)" : "")
         << ", written in " << UnitName(*target) << " (x" << factor << ")";
  }
  scale.description = text.str();
  return scale;
}

}  // namespace Mivo::Translate
