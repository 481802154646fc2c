#pragma once

#include <string>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "host/ModelingServiceSettings.h"

namespace Mivo::Translate {

// Reads a model file with assimp, triangulating only when the consumer's services ask for it.
// Throws FileException when the file is missing or unreadable, std::runtime_error naming the file
// and assimp's reason when its format is not understood. The scene belongs to the importer.
const aiScene& ReadScene(Assimp::Importer& importer, const std::string& path,
                         const ModelingServiceSettings& services);

}  // namespace Mivo::Translate
