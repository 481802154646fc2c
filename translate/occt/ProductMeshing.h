// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <Message_ProgressRange.hxx>

#include "translate/occt/ShapeParts.h"
#include "translate/occt/WeldedMesh.h"

namespace Mivo::Translate {

// How finely to mesh, in the document's unit.
struct TessellationRequest {
  double tolerance = 0.1;                // the largest distance of a triangle from its surface
  double normalToleranceDegrees = 15.0;  // between neighbouring triangles; 0 or less: none
  std::optional<double> maxEdge;         // the longest edge a triangle may have
  bool parallel = true;                  // faces meshed and measured on every core
};

// A face left farther than the tolerance from its surface.
struct FaceMiss {
  int face;  // its index in the product's faces
  double deviation;
};

struct MeshedProduct {
  TriangleMesh mesh;
  double deviation = 0.0;  // the largest distance measured from the surface
  std::uint32_t facesWithoutTriangles = 0;
  std::vector<FaceMiss> misses;  // by face index
};

// Meshes each product once: all at the tolerance, then each product whose measured deviation
// exceeds it again, finer, until it keeps it (or stops getting closer); then welds each
// product's faces and splits edges longer than maxEdge. The products' shapes keep the
// triangulations that the mesher attached to them.
std::vector<MeshedProduct> MeshProducts(const std::vector<CadProduct>& products,
                                        const TessellationRequest& request,
                                        const Message_ProgressRange& progress);

}  // namespace Mivo::Translate
