/*
 * Turns the consumer's unit settings into one factor for positions, with metres as the common
 * measure between the model's unit and the target. Unless the settings ask for a constant target
 * unit, the scale keeps its defaults: factor 1 and no description. With a target but no model
 * unit, the factor stays 1 and only the text tells of it.
 */
#include "translate/Units.h"

#include <sstream>

#include "translate/Arguments.h"

namespace Mivo::Translate {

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

std::string UnitNameOf(double metres) {
  // The comparison is exact: a length that differs from MetresPer's value in its last bit gets no
  // name.
  for (const UnitTypeEnum unit : {UnitMillimetre, UnitCentimetre, UnitMetre, UnitInch, UnitFoot})
    if (metres == MetresPer(unit)) return UnitName(unit);
  return {};
}

UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres, bool givenByUser,
                       const ModelingServiceSettings& services) {
  UnitScale scale;
  const UnitScaleSettings* settings = services.UnitScaleSettings();
  if (!settings || !settings->WantUnitScale() ||
      settings->UnitScaleType() != UnitScaleToConstantUnit)
    return scale;
  const UnitTypeEnum target = settings->ConstantTargetUnit();
  std::ostringstream text;
  if (!modelUnitInMetres) {
    text << "the model states no unit; positions taken as " << UnitName(target);
  } else {
    // An inch model written in millimetres gets 0.0254 / 0.001 = 25.4.
    scale.factor = *modelUnitInMetres / MetresPer(target);
    text << "model unit " << *modelUnitInMetres << " m" << (givenByUser ? " (--model-units)" : "")
         << ", written in " << UnitName(target) << " (x" << scale.factor << ")";
  }
  scale.description = text.str();
  return scale;
}

}  // namespace Mivo::Translate
