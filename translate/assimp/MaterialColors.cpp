// SPDX-License-Identifier: MIT
#include "translate/assimp/MaterialColors.h"

#include <string>

namespace Mivo::Translate {

namespace {

// The colours that importers give the material they make up for geometry without one.
bool IsStandInColor(const aiColor4D& color) {
  const auto grey = [&](float level) {
    return color.r == level && color.g == level && color.b == level && color.a == 1.0f;
  };
  return grey(1.0f) || grey(0.6f);
}

}  // namespace

std::optional<Rgba> MaterialColor(const aiMaterial& material) {
  aiString name;
  material.Get(AI_MATKEY_NAME, name);
  if (std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME) return std::nullopt;
  aiColor4D color;
  // Diffuse is asked for only when there is no base colour.
  if (material.Get(AI_MATKEY_BASE_COLOR, color) != AI_SUCCESS &&
      material.Get(AI_MATKEY_COLOR_DIFFUSE, color) != AI_SUCCESS)
    return std::nullopt;
  // A material with a name keeps its white or 0.6 grey, as the file states it.
  if (name.length == 0 && IsStandInColor(color)) return std::nullopt;
  float opacity = 1.0f;
  // A stated opacity replaces the colour's own alpha rather than multiplying it.
  if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) color.a = opacity;
  return Rgba{color.r, color.g, color.b, color.a};
}

}  // namespace Mivo::Translate
