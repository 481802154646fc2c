#pragma once

#include <optional>
#include <vector>

#include <assimp/scene.h>

#include "host/Strings.h"
#include "hostmodel/Model.h"

namespace Mivo::Translate {

// The render style of each material of a scene, by material index; none for a material without
// a colour of its own.
class RenderStyles {
 public:
  // Adds one style per coloured material to the model.
  RenderStyles(const aiScene& scene, HostModel::Model& model);
  const std::optional<UTF8String>& ForMaterial(unsigned material) const;

 private:
  std::vector<std::optional<UTF8String>> styles_;
  std::optional<UTF8String> none_;
};

// The colour that a material states: base colour, else diffuse, with alpha from its opacity.
// The material that an importer makes up for geometry without one has none: it goes by assimp's
// default name, or by no name with a white or grey stand-in colour.
std::optional<Color> MaterialColor(const aiMaterial& material);

}  // namespace Mivo::Translate
