#pragma once

#include <string>

#include "host/ModelingServiceSettings.h"
#include "hostmodel/Model.h"
#include "translate/HostMeshes.h"
#include "translate/ImportedModel.h"

namespace Mivo::Translate {

struct ModelSummary {
  PolygonCounts polygons;  // over every mesh streamed, instances counted each time
};

// Prepares an imported model as the consumer's services ask and adds it to model in stream
// order: render styles, then each part's meshes (or geometric sets) and the part, then the file.
// Positions are scaled by unitFactor. inputPath names the file in errors and, by its base name,
// parts that have no name of their own.
ModelSummary BuildModel(const ImportedModel& imported, const ModelingServiceSettings& services,
                        double unitFactor, const std::string& inputPath, HostModel::Model& model);

}  // namespace Mivo::Translate
