// SPDX-License-Identifier: MIT
#pragma once

#include "translate/model/ModelReader.h"

namespace Mivo::Translate {

// Reads every format that assimp knows (OBJ, PLY, glTF, Collada, 3MF, OFF, STL, FBX, ...): each
// node that holds polygons becomes an instance of the meshes it lists, each mesh is converted
// once, with its material's colour.
class AssimpReader final : public ModelReader {
 public:
  bool Reads(const std::string& path) const override;
  void Read(const std::string& path, const ReadOptions& options,
            ImportedModel& model) const override;
};

}  // namespace Mivo::Translate
