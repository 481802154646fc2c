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

UnitScale UnitScaleFor(const std::optional<double>& modelUnitInMetres,
                       const std::optional<double>& declaredInMetres,
                       const ModelingServiceSettings& services) {
  UnitScale scale;
  const UnitScaleSettings* settings = services.UnitScaleSettings();
  std::ostringstream text;
  if (!settings || !settings->WantUnitScale() ||
      settings->UnitScaleType() != UnitScaleToConstantUnit) {
    if (declaredInMetres) {
      text << "model unit " << *declaredInMetres << " m, written unconverted";
      scale.description = text.str();
    }
    return scale;
  }
  const UnitTypeEnum target = settings->ConstantTargetUnit();
  if (!modelUnitInMetres) {
    text << "the model states no unit; positions taken as " << UnitName(target);
  } else {
    scale.factor = *modelUnitInMetres / MetresPer(target);
    const double from = declaredInMetres.value_or(*modelUnitInMetres);
    text << "model unit " << from << " m, written in " << UnitName(target) << " (x"
         << from / MetresPer(target) << ")";
  }
  scale.description = text.str();
  return scale;
}

}  // namespace Mivo::Translate
