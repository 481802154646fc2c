#pragma once

#include <optional>
#include <string>

#include <assimp/scene.h>

#include "host/ModelingServiceSettings.h"

namespace Mivo::Translate {

// How the host scales positions: by factor, from the model's unit to the one asked for.
struct UnitScale {
  double factor = 1.0;
  // For the report: empty when no unit was asked for, else what was done.
  std::string description;
};

// The length of the scene's unit in metres, where its format states one: glTF is in metres,
// assimp converts Collada to metres, and FBX gives its unit in centimetres.
std::optional<double> SceneUnitInMetres(const aiScene& scene);

// The scaling that the consumer's unit settings ask for, applied to this scene. A model whose
// unit is not known is taken as given.
UnitScale UnitScaleFor(const aiScene& scene, const ModelingServiceSettings& services);

}  // namespace Mivo::Translate
