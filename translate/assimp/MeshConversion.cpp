// SPDX-License-Identifier: MIT
#include "translate/assimp/MeshConversion.h"

namespace Mivo::Translate {

Transform FromAssimp(const aiMatrix4x4& a) {
  // Assimp's matrix has its translation in the fourth column, as here; its fourth row is not
  // carried over.
  return Transform{{{a.a1, a.a2, a.a3, a.a4}, {a.b1, a.b2, a.b3, a.b4}, {a.c1, a.c2, a.c3, a.c4}}};
}

std::uint64_t PolygonCount(const aiMesh& mesh) {
  std::uint64_t count = 0;
  // The comparison adds 1 or 0.
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) count += mesh.mFaces[f].mNumIndices >= 3;
  return count;
}

void CountPointsAndLines(const aiMesh& mesh, ImportNotes& notes) {
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const unsigned n = mesh.mFaces[f].mNumIndices;
    if (n == 1) ++notes.points;
    if (n == 2) ++notes.lines;
  }
}

bool ConvertMesh(const aiMesh& mesh, const std::optional<Rgba>& color, ImportedModel& model,
                 ImportedMesh& out) {
  out.name = mesh.mName.C_Str();
  out.color = color;
  // Widened to size_t before the multiplication, which could wrap around in 32 bits for a very
  // large mesh.
  double* position = model.Allocate(out.positions, 3 * std::size_t{mesh.mNumVertices});
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    *position++ = mesh.mVertices[v].x;
    *position++ = mesh.mVertices[v].y;
    *position++ = mesh.mVertices[v].z;
  }
  CountPointsAndLines(mesh, model.notes);
  // A first pass finds the sizes, because the arrays are allocated whole and then filled through
  // bare pointers. Faces of 3, 2 and 4 corners give 2 polygons and 7 corners. The second pass must
  // skip exactly the same faces, or it would write past the ends.
  std::size_t polygons = 0, corners = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const unsigned n = mesh.mFaces[f].mNumIndices;
    if (n >= 3) {
      ++polygons;
      corners += n;
    }
  }
  std::uint32_t* count = model.Allocate(out.cornerCounts, polygons);
  std::uint32_t* corner = model.Allocate(out.corners, corners);
  // A mesh without a colour of its own shows the colours of its vertices: each facet the mean
  // of its corners'.
  const aiColor4D* vertexColors = !color && mesh.HasVertexColors(0) ? mesh.mColors[0] : nullptr;
  // Null when no facet colours are wanted; it is written to only under the same vertexColors test.
  Rgba* polygonColor = vertexColors ? model.Allocate(out.polygonColors, polygons) : nullptr;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices < 3) continue;
    *count++ = face.mNumIndices;
    aiColor4D sum(0, 0, 0, 0);
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      // Checked before the index is stored or used to look up a colour. On false, out is only
      // partly filled and must be dropped.
      if (face.mIndices[k] >= mesh.mNumVertices) return false;
      *corner++ = face.mIndices[k];
      if (vertexColors) sum = sum + vertexColors[face.mIndices[k]];
    }
    if (vertexColors) {
      // Corner reds of 1, 0 and 0.5 sum to 1.5 and give 0.5; alpha is averaged likewise.
      const float n = static_cast<float>(face.mNumIndices);
      *polygonColor++ = Rgba{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
    }
  }
  return true;
}

}  // namespace Mivo::Translate
