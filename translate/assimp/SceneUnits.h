#pragma once

#include <optional>

#include <assimp/scene.h>

namespace Mivo::Translate {

// The length of the scene's unit in metres, where its format states one: glTF is in metres,
// assimp converts Collada to metres, and FBX gives its unit in centimetres.
std::optional<double> SceneUnitInMetres(const aiScene& scene);

}  // namespace Mivo::Translate
