// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <assimp/scene.h>

#include "translate/model/ImportedModel.h"
#include "translate/model/Transform.h"

namespace Mivo::Translate {

// Sets the unit and up axis that the file declares, where its format declares them: glTF is
// in metres with Y up; assimp converts Collada and IFC to metres, Collada states its up axis
// (Y by default) and IFC is Z up; FBX states both; 3MF is Z up in the unit of its model
// (millimetres by default). Answers the transform from the importer's coordinates back to the
// file's own axes: the importer turns IFC models Y up.
Transform SetDeclaredUnitAndAxis(const aiScene& scene, const std::string& path,
                                 ImportedModel& model);

}  // namespace Mivo::Translate
