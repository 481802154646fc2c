// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "translate/assimp/ModelFileSystem.h"

namespace Mivo::Translate {

// Reads a model file with assimp, triangulating when asked; flaws of single elements are mended
// (RepairScene) and said in warnings. Throws FileException when the file is missing or
// unreadable, std::runtime_error naming the file and assimp's reason when its format is not
// understood or the scene cannot be used, or when the model refers to a file outside its folder
// (files, the importer's file system, tells). The scene belongs to the importer.
const aiScene& ReadScene(Assimp::Importer& importer, const ModelFileSystem& files,
                         const std::string& path, bool triangulate,
                         std::vector<std::string>& warnings);

}  // namespace Mivo::Translate
