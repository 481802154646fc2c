#pragma once

#include <cstdint>
#include <string>

#include <assimp/scene.h>

#include "host/ModelingServiceSettings.h"
#include "hostmodel/Model.h"
#include "translate/MeshConversion.h"

namespace Mivo::Translate {

struct ModelSummary {
  PolygonCounts polygons;  // over every mesh streamed, instances counted each time
};

// Prepares an assimp scene as the consumer's services ask and adds it to model in stream order:
// render styles, then each part's meshes (or geometric sets) and the part, then the file.
// Positions are scaled by unitFactor. inputPath names the file in errors and, by its base name,
// parts that have no name of their own.
ModelSummary BuildModel(const aiScene& scene, const ModelingServiceSettings& services,
                        double unitFactor, const std::string& inputPath, HostModel::Model& model);

}  // namespace Mivo::Translate
