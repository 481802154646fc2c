#include "translate/assimp/SceneUnits.h"

#include <assimp/commonMetaData.h>
#include <assimp/metadata.h>

#include <cmath>
#include <string>

namespace Mivo::Translate {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::optional<double> MetadataNumber(const aiMetadata& metadata, const char* key) {
  float f = 0.0f;
  double d = 0.0;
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
    const std::optional<double> centimetres = MetadataNumber(*scene.mMetaData, "UnitScaleFactor");
    if (centimetres && std::isfinite(*centimetres) && *centimetres > 0.0)
      return *centimetres * 0.01;
  }
  return std::nullopt;
}

}  // namespace Mivo::Translate
