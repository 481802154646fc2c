// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <assimp/matrix4x4.h>
#include <assimp/mesh.h>

#include "translate/model/ImportedModel.h"
#include "translate/model/Transform.h"

namespace Mivo::Translate {

// An importer's node transform in the host's terms.
Transform FromAssimp(const aiMatrix4x4& a);

// Faces of at least three corners: points and lines are no polygons.
std::uint64_t PolygonCount(const aiMesh& mesh);

// Adds the mesh's faces of one and two corners to notes.
void CountPointsAndLines(const aiMesh& mesh, ImportNotes& notes);

// Fills out with the mesh's polygons, in its own coordinates, and color; without a color, the
// mean of each polygon's vertex colours, where the mesh has them. Points and lines are counted
// in the model's notes and left out. Answers false when a face names a vertex that the mesh does
// not have.
bool ConvertMesh(const aiMesh& mesh, const std::optional<Rgba>& color, ImportedModel& model,
                 ImportedMesh& out);

}  // namespace Mivo::Translate
