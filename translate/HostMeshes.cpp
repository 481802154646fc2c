#include "translate/HostMeshes.h"

#include <algorithm>
#include <limits>

namespace Mivo::Translate {

namespace {

bool SameStyle(const std::optional<UTF8String>& a, const std::optional<UTF8String>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Whether every polygon has three corners or more, the corner counts add up to the corners listed
// and every corner is a vertex of the mesh: a reader in another process is not trusted with the
// host's memory.
bool IsWellFormed(const ImportedMesh& mesh) {
  std::uint64_t corners = 0;
  for (const std::uint32_t count : mesh.cornerCounts) {
    if (count < 3) return false;
    corners += count;
  }
  if (corners != mesh.corners.size() || mesh.positions.size() % 3 != 0) return false;
  if (!mesh.polygonColors.empty() && mesh.polygonColors.size() != mesh.PolygonCount()) return false;
  const std::size_t vertices = mesh.VertexCount();
  return std::all_of(mesh.corners.begin(), mesh.corners.end(),
                     [vertices](std::uint32_t corner) { return corner < vertices; });
}

}  // namespace

bool FillMesh(HostModel::PolygonMesh& out, const std::vector<StyledMesh>& meshes,
              const Transform& toOutput, PolygonCounts& counts) {
  std::size_t vertices = 0, polygons = 0, indices = 0;
  bool allStyled = true, oneStyle = true;
  for (const StyledMesh& part : meshes) {
    if (!IsWellFormed(*part.mesh)) return false;
    vertices += part.mesh->VertexCount();
    polygons += part.mesh->PolygonCount();
    indices += part.mesh->corners.size();
    allStyled = allStyled && part.style->has_value();
    oneStyle = oneStyle && SameStyle(*part.style, *meshes.front().style);
  }
  if (vertices > std::numeric_limits<std::uint32_t>::max()) return false;
  out.Reserve(vertices, polygons, indices);
  // A mirroring transform turns every polygon's winding around. Putting the corners back in
  // counter-clockwise order (rather than marking the mesh clockwise) keeps the written corners
  // and normals in agreement, so readers that go by the winding see the part outside out too.
  const bool mirrored = toOutput.Determinant() < 0.0;
  if (allStyled) out.SetRenderStyleIds(IdSet{**meshes.front().style});

  std::vector<std::uint32_t> corners;
  for (const StyledMesh& part : meshes) {
    const ImportedMesh& mesh = *part.mesh;
    const std::uint32_t first = out.VertexCount();
    double p[3];
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v) {
      toOutput.Apply(&mesh.positions[3 * v], p);
      out.AddVertex(p[0], p[1], p[2]);
    }
    std::optional<std::uint32_t> styleSet;
    if (!oneStyle && part.style->has_value())
      styleSet = out.AddPolygonStyleSet(IdSet{**part.style});
    const std::uint32_t* corner = mesh.corners.data();
    for (const std::uint32_t count : mesh.cornerCounts) {
      corners.assign(corner, corner + count);
      corner += count;
      for (std::uint32_t& index : corners) index += first;
      if (mirrored) std::reverse(corners.begin() + 1, corners.end());
      const std::uint32_t polygon = out.AddPolygon(corners.data(), count);
      if (styleSet) out.SetPolygonStyle(polygon, *styleSet);
      ++(count == 3 ? counts.triangles : counts.larger);
    }
  }
  return true;
}

}  // namespace Mivo::Translate
