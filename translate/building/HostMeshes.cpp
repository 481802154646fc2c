// SPDX-License-Identifier: MIT
#include "translate/building/HostMeshes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "host/NumericConverter.h"

namespace Mivo::Translate {

namespace {

// Whether every polygon has three corners or more, the corner counts add up to the corners
// listed and every corner is a vertex of the mesh: a reader in another process is not trusted
// with the host's memory.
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

// Facets by colour; ties go to the colour met first, the lower index.
class ColorTally {
 public:
  void Add(std::uint32_t color, std::uint64_t facets) {
    if (facets) counts_[color] += facets;
  }
  std::uint32_t Majority() const {
    std::uint32_t best = Palette::kNone;
    std::uint64_t most = 0;
    for (const auto& [color, count] : counts_)
      if (count > most || (count == most && color < best)) best = color, most = count;
    return best;
  }
  template <class F>
  void ForEachColor(F&& f) const {
    for (const auto& [color, count] : counts_) f(color, count);
  }

 private:
  std::unordered_map<std::uint32_t, std::uint64_t> counts_;
};

bool IsFiniteAsFloat(double value) {
  return std::isfinite(NumericConverter::DoubleToFloat(value));
}

std::uint64_t Triangles(const ImportedMesh& mesh) {
  return static_cast<std::uint64_t>(
      std::count(mesh.cornerCounts.begin(), mesh.cornerCounts.end(), 3u));
}

}  // namespace

PartColors::PartColors(Palette& palette, const std::vector<PartMesh>& meshes) : palette_(palette) {
  ColorTally tally;
  for (const PartMesh& part : meshes) {
    const ImportedMesh& mesh = *part.mesh;
    if (mesh.polygonColors.size() != mesh.PolygonCount() || mesh.polygonColors.empty()) {
      tally.Add(part.fallback, Triangles(mesh));
      continue;
    }
    for (std::size_t p = 0; p < mesh.PolygonCount(); ++p)
      if (mesh.cornerCounts[p] == 3)
        tally.Add(palette_.IndexOfPolygonColor(mesh.polygonColors[p]), 1);
  }
  bool colored = false;
  tally.ForEachColor(
      [&](std::uint32_t color, std::uint64_t) { colored |= color != Palette::kNone; });
  if (!colored) return;
  // As written: facets without a colour are neutral grey.
  neutral_ = palette_.NeutralIndex();
  ColorTally written;
  tally.ForEachColor([&](std::uint32_t color, std::uint64_t facets) {
    written.Add(color == Palette::kNone ? neutral_ : color, facets);
  });
  majority_ = written.Majority();
}

std::uint32_t PartColors::PolygonColor(const PartMesh& mesh, std::size_t polygon) const {
  const std::uint32_t color = mesh.mesh->polygonColors.empty()
                                  ? mesh.fallback
                                  : palette_.IndexOfPolygonColor(mesh.mesh->polygonColors[polygon]);
  return color == Palette::kNone ? neutral_ : color;
}

bool FillMesh(HostModel::PolygonMesh& out, const std::vector<PartMesh>& meshes,
              const PartColors& colors, Palette& palette, const Transform& toOutput,
              FacetCounts& counts) {
  std::size_t vertices = 0, polygons = 0, indices = 0;
  for (const PartMesh& part : meshes) {
    if (!IsWellFormed(*part.mesh)) return false;
    vertices += part.mesh->VertexCount();
    polygons += part.mesh->PolygonCount();
    indices += part.mesh->corners.size();
  }
  if (vertices > std::numeric_limits<std::uint32_t>::max() ||
      polygons > std::numeric_limits<std::uint32_t>::max())
    return false;
  out.Reserve(vertices, polygons, indices);
  // A mirroring transform turns every polygon's winding around. Putting the corners back in
  // counter-clockwise order (rather than marking the mesh clockwise) keeps the written corners
  // and normals in agreement, so readers that go by the winding see the part outside out too.
  const bool mirrored = toOutput.Determinant() < 0.0;

  std::vector<std::uint32_t> corners, polygonColor;
  std::vector<char> finite;
  polygonColor.reserve(polygons);
  for (const PartMesh& part : meshes) {
    const ImportedMesh& mesh = *part.mesh;
    const std::uint32_t first = out.VertexCount();
    finite.resize(mesh.VertexCount());
    double p[3];
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v) {
      toOutput.Apply(&mesh.positions[3 * v], p);
      out.AddVertex(p[0], p[1], p[2]);
      // As the plug-in writes it: a corner that the last scaling put beyond float's range is as
      // infinite as one that the file gave so.
      finite[v] = IsFiniteAsFloat(p[0]) && IsFiniteAsFloat(p[1]) && IsFiniteAsFloat(p[2]);
    }
    const std::uint32_t* corner = mesh.corners.data();
    for (std::size_t polygon = 0; polygon < mesh.PolygonCount(); ++polygon) {
      const std::uint32_t count = mesh.cornerCounts[polygon];
      corners.assign(corner, corner + count);
      corner += count;
      if (!std::all_of(corners.begin(), corners.end(),
                       [&](std::uint32_t c) { return finite[c]; })) {
        ++counts.nonFinite;
        continue;
      }
      for (std::uint32_t& index : corners) index += first;
      if (mirrored) std::reverse(corners.begin() + 1, corners.end());
      out.AddPolygon(corners.data(), count);
      polygonColor.push_back(colors.PolygonColor(part, polygon));
      ++(count == 3 ? counts.triangles : counts.larger);
    }
  }

  ColorTally tally;
  for (const std::uint32_t color : polygonColor) tally.Add(color, 1);
  const std::uint32_t meshColor = tally.Majority();
  if (meshColor != Palette::kNone) out.SetRenderStyleIds(IdSet{palette.StyleId(meshColor)});
  std::unordered_map<std::uint32_t, std::uint32_t> setOf;  // palette index -> style set
  for (std::uint32_t polygon = 0; polygon < polygonColor.size(); ++polygon) {
    const std::uint32_t color = polygonColor[polygon];
    if (color == meshColor || color == Palette::kNone) continue;
    auto [found, added] = setOf.try_emplace(color, 0);
    if (added) found->second = out.AddPolygonStyleSet(IdSet{palette.StyleId(color)});
    out.SetPolygonStyle(polygon, found->second);
  }
  return true;
}

}  // namespace Mivo::Translate
