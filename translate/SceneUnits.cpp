/*
 * Works out the factor from a scene's unit to the one the consumer asks for. The scene's unit is
 * derived from the importer's format name in the metadata, and for FBX from a stored number too.
 * UnitScaleFor divides it by the target unit's length in metres and words the result for the
 * report.
 */
#include "translate/SceneUnits.h"

#include <assimp/commonMetaData.h>
#include <assimp/metadata.h>

#include <cmath>
#include <sstream>

#include "translate/Arguments.h"

namespace Mivo::Translate {

namespace {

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
  // Reached for a value outside the listed units, which then counts as metres.
  return 1.0;
}

bool StartsWith(const std::string& text, const char* prefix) {
  // Searching backwards from position 0 can match at the start alone, so the rest of the text is
  // not scanned.
  return text.rfind(prefix, 0) == 0;
}

std::optional<double> MetadataNumber(const aiMetadata& metadata, const char* key) {
  float f = 0.0f;
  double d = 0.0;
  // Get fails when the stored type differs from the one asked for, so both floating-point types
  // are tried.
  if (metadata.Get(key, d)) return d;
  if (metadata.Get(key, f)) return f;
  return std::nullopt;
}

}  // namespace

std::optional<double> SceneUnitInMetres(const aiScene& scene) {
  if (!scene.mMetaData) return std::nullopt;
  aiString format;
  if (!scene.mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format)) return std::nullopt;
  const std::string importer = format.C_Str();
  if (StartsWith(importer, "glTF")) return 1.0;
  // The importer puts <unit meter="..."> into the root node's transform.
  if (StartsWith(importer, "Collada")) return 1.0;
  if (importer.find("FBX") != std::string::npos) {
    // A factor of 2.54 gives 0.0254 m, an inch. Zero, negative and non-finite values count as no
    // unit, since they would collapse, mirror or spoil the positions.
    const std::optional<double> centimetres = MetadataNumber(*scene.mMetaData, "UnitScaleFactor");
    if (centimetres && std::isfinite(*centimetres) && *centimetres > 0.0)
      return *centimetres * 0.01;
  }
  return std::nullopt;
}

UnitScale UnitScaleFor(const aiScene& scene, const ModelingServiceSettings& services) {
  UnitScale scale;
  const UnitScaleSettings* settings = services.UnitScaleSettings();
  // Returns factor 1 and an empty description, which leaves the units line out of the report.
  if (!settings || !settings->WantUnitScale() ||
      settings->UnitScaleType() != UnitScaleToConstantUnit)
    return scale;
  const UnitTypeEnum target = settings->ConstantTargetUnit();
  const std::optional<double> modelUnit = SceneUnitInMetres(scene);
  std::ostringstream text;
  // The factor stays 1, so the numbers are written unchanged.
  if (!modelUnit) {
    text << "the model states no unit; positions taken as " << UnitName(target);
  } else {
    // A model in inches written in millimetres: 0.0254 / 0.001 = 25.4.
    scale.factor = *modelUnit / MetresPer(target);
    text << "model unit " << *modelUnit << " m, written in " << UnitName(target) << " (x"
         << scale.factor << ")";
  }
  scale.description = text.str();
  return scale;
}

}  // namespace Mivo::Translate
