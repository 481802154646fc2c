// SPDX-License-Identifier: MIT
#include "translate/report/PartCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace Mivo::Translate {

namespace {

// Measures an instance's triangles with their coordinates rounded as a file would hold them.
// Rounded corners that coincide share one id, and edges are counted by pairs of ids, so gaps or
// joins that the rounding itself makes show up in the result. An edge with one facet counts as
// open, one with more than two as crowded.
struct Point {
  double x, y, z;
  bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PointHash {
  std::size_t operator()(const Point& p) const {
    std::uint64_t bits[3];
    std::memcpy(&bits[0], &p.x, 8);
    std::memcpy(&bits[1], &p.y, 8);
    std::memcpy(&bits[2], &p.z, 8);
    return static_cast<std::size_t>((bits[0] * 0x9E3779B97F4A7C15ull) ^
                                    (bits[1] * 0xC2B2AE3D27D4EB4Full) ^ (bits[2] + 0x165667B1ull));
  }
};

double AsWritten(double value, bool ascii) {
  // Text keeps six decimals of the mantissa: 10.123456789 becomes 1.012346e+01 and reads back as
  // 10.12346.
  if (!ascii) return static_cast<float>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%e", value);
  return std::strtod(text, nullptr);
}

}  // namespace

PartCheck CheckPart(const BuiltInstance& instance, bool ascii) {
  PartCheck check;
  check.name = instance.name;
  // Both maps span all meshes of the instance, so facets of different meshes can meet at an edge.
  std::unordered_map<Point, std::uint32_t, PointHash> vertexOf;
  std::unordered_map<std::uint64_t, std::uint32_t> facetsOnEdge;
  for (const HostModel::PolygonMesh* mesh : instance.meshes) {
    for (std::uint32_t i = 0; i < mesh->PolygonCount(); ++i) {
      const IPolygon* polygon = nullptr;
      mesh->GetPolygon(i, polygon);
      if (!polygon || polygon->VertexCount() != 3) continue;  // the plug-in writes triangles
      Point corner[3];
      std::uint32_t id[3];
      for (int k = 0; k < 3; ++k) {
        const Vector p = mesh->VertexPosition(polygon->VertexIndices()[k]);
        corner[k] = {AsWritten(p.X(), ascii), AsWritten(p.Y(), ascii), AsWritten(p.Z(), ascii)};
        // A new corner takes the map's size before insertion as its id, giving 0, 1, 2 and so on;
        // a known one keeps its first id.
        id[k] = vertexOf.try_emplace(corner[k], static_cast<std::uint32_t>(vertexOf.size()))
                    .first->second;
      }
      ++check.facets;
      const double ux = corner[1].x - corner[0].x, uy = corner[1].y - corner[0].y,
                   uz = corner[1].z - corner[0].z;
      const double vx = corner[2].x - corner[0].x, vy = corner[2].y - corner[0].y,
                   vz = corner[2].z - corner[0].z;
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      if (nx == 0 && ny == 0 && nz == 0) ++check.degenerate;
      // Signed volume of the tetrahedron to the origin; over a closed surface the parts outside
      // cancel. Corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and the reverse winding -1/6.
      check.volume += (corner[0].x * (corner[1].y * corner[2].z - corner[1].z * corner[2].y) +
                       corner[0].y * (corner[1].z * corner[2].x - corner[1].x * corner[2].z) +
                       corner[0].z * (corner[1].x * corner[2].y - corner[1].y * corner[2].x)) /
                      6.0;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t a = id[k], b = id[(k + 1) % 3];
        // Corners merged by rounding leave no edge between them.
        if (a == b) continue;
        // The smaller id goes in the upper half, so 3 to 7 and 7 to 3 count as one edge.
        ++facetsOnEdge[a < b ? std::uint64_t{a} << 32 | b : std::uint64_t{b} << 32 | a];
      }
    }
  }
  for (const auto& [edge, facets] : facetsOnEdge) {
    check.openEdges += facets == 1;
    check.crowdedEdges += facets > 2;
  }
  return check;
}

}  // namespace Mivo::Translate
