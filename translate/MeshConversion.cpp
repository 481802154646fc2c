/*
 * Copies a list of assimp meshes into one host polygon mesh. FillMesh makes two passes: the first
 * totals the sizes and compares the styles, so that storage can be reserved and the style scheme
 * chosen; the second appends vertices and then the faces that use them. Faces of fewer than three
 * corners are passed over, as in PolygonCount.
 */
#include "translate/MeshConversion.h"

#include <algorithm>
#include <limits>

namespace Mivo::Translate {

namespace {

// Two absent styles count as the same; an absent and a present one differ.
bool SameStyle(const std::optional<UTF8String>& a, const std::optional<UTF8String>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

std::uint64_t PolygonCount(const aiMesh& mesh) {
  std::uint64_t count = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) count += mesh.mFaces[f].mNumIndices >= 3;
  return count;
}

bool FillMesh(HostModel::PolygonMesh& out, const std::vector<StyledMesh>& meshes,
              const Transform& toOutput, PolygonCounts& counts) {
  std::size_t vertices = 0, polygons = 0, indices = 0;
  bool allStyled = true, oneStyle = true;
  for (const StyledMesh& part : meshes) {
    vertices += part.mesh->mNumVertices;
    polygons += part.mesh->mNumFaces;
    // Skipped points and lines are counted here too, so the reservation is an upper bound.
    for (unsigned f = 0; f < part.mesh->mNumFaces; ++f) indices += part.mesh->mFaces[f].mNumIndices;
    allStyled = allStyled && part.style->has_value();
    oneStyle = oneStyle && SameStyle(*part.style, *meshes.front().style);
  }
  // Corners are stored as 32-bit vertex numbers, so a larger total is refused before out is
  // touched.
  if (vertices > std::numeric_limits<std::uint32_t>::max()) return false;
  out.Reserve(vertices, polygons, indices);
  // A mirroring transform turns every polygon's winding around. Putting the corners back in
  // counter-clockwise order (rather than marking the mesh clockwise) keeps the written corners
  // and normals in agreement, so readers that go by the winding see the part outside out too.
  const bool mirrored = toOutput.Determinant() < 0.0;
  // Needs at least one mesh, as the first one's style is read.
  if (allStyled) out.SetRenderStyleIds(IdSet{**meshes.front().style});

  std::vector<std::uint32_t> corners;
  for (const StyledMesh& part : meshes) {
    const aiMesh& mesh = *part.mesh;
    // Face indices count from their own mesh's first vertex. After a mesh of 8 vertices, face 0 1
    // 2 becomes 8 9 10.
    const std::uint32_t first = out.VertexCount();
    double p[3];
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      toOutput.Apply(mesh.mVertices[v], p);
      out.AddVertex(p[0], p[1], p[2]);
    }
    std::optional<std::uint32_t> styleSet;
    if (!oneStyle && part.style->has_value())
      styleSet = out.AddPolygonStyleSet(IdSet{**part.style});
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices < 3) continue;
      corners.clear();
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        // On this failure out keeps what was added so far, so the caller must give it up.
        if (face.mIndices[k] >= mesh.mNumVertices) return false;
        corners.push_back(first + face.mIndices[k]);
      }
      // The first corner stays in place: 0 1 2 3 becomes 0 3 2 1.
      if (mirrored) std::reverse(corners.begin() + 1, corners.end());
      const std::uint32_t polygon =
          out.AddPolygon(corners.data(), static_cast<std::uint32_t>(corners.size()));
      if (styleSet) out.SetPolygonStyle(polygon, *styleSet);
      ++(face.mNumIndices == 3 ? counts.triangles : counts.larger);
    }
  }
  return true;
}

}  // namespace Mivo::Translate
