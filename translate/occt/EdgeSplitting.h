// SPDX-License-Identifier: MIT
#pragma once

#include "translate/occt/WeldedMesh.h"

namespace Mivo::Translate {

// Splits edges at their midpoints until no edge is longer than maxEdge, always the longest edge
// left, in every triangle that shares it: a shared edge stays shared, so a closed mesh stays
// closed, and the surface that the triangles make is unchanged. Each new triangle keeps its
// face and its winding.
void SplitLongEdges(TriangleMesh& mesh, double maxEdge);

}  // namespace Mivo::Translate
