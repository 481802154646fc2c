// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ModelingServiceSettings.h"
#include "hostmodel/Model.h"
#include "translate/building/HostMeshes.h"
#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// The host meshes made for one instance, for measuring what was written.
struct BuiltInstance {
  std::string name;
  std::vector<const HostModel::PolygonMesh*> meshes;  // owned by the host model
  std::uint64_t triangles = 0;                        // handed to the plug-in
};

struct ModelSummary {
  FacetCounts facets;  // over every mesh streamed, instances counted each time
  std::vector<BuiltInstance> instances;
};

// Prepares an imported model as the consumer's services ask and adds it to model in stream
// order: render styles, then each part's meshes (or geometric sets) and the part, then the file.
// fileToOutput maps the file's coordinates to the output's (units, axes). inputPath names the
// file in errors and, by its base name, parts that have no name of their own. Throws
// std::runtime_error for a model whose meshes do not hold together.
ModelSummary BuildModel(const ImportedModel& imported, const ModelingServiceSettings& services,
                        const Transform& fileToOutput, const std::string& inputPath,
                        HostModel::Model& model);

// About how many bytes the host model of imported takes, every instance a copy of its meshes.
std::uint64_t HostModelBytes(const ImportedModel& imported);

}  // namespace Mivo::Translate
