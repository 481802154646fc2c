// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include <TopTools_IndexedMapOfShape.hxx>

namespace Mivo::Translate {

// A product's surface as one triangle mesh, in the product's coordinates.
struct TriangleMesh {
  std::vector<double> positions;         // x, y, z of each vertex
  std::vector<std::uint32_t> triangles;  // three corners each, counter-clockwise seen from outside
  std::vector<std::uint32_t> faces;      // each triangle's face, an index - 1 into the face map

  std::size_t TriangleCount() const { return faces.size(); }
};

// What welding found.
struct WeldResult {
  TriangleMesh mesh;
  std::uint32_t facesWithoutTriangles = 0;  // faces that the mesher left without triangles
};

// Joins the triangulations of the faces into one mesh: faces that share an edge share the nodes
// of its discretisation (each edge keyed with its location, its nodes found through its polygon
// on each face's triangulation), faces that meet at a vertex share its node, and a degenerate
// edge is one node. Triangles wind as their face is oriented; triangles whose corners coincide
// are left out. The faces must have been meshed together.
WeldResult WeldFaces(const TopTools_IndexedMapOfShape& faces);

}  // namespace Mivo::Translate
