// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <assimp/material.h>

#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// The colour that a material states: base colour, else diffuse, with alpha from its opacity.
// The material that an importer makes up for geometry without one has none: it goes by assimp's
// default name, or by no name with a white or grey stand-in colour.
std::optional<Rgba> MaterialColor(const aiMaterial& material);

}  // namespace Mivo::Translate
