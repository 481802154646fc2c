// SPDX-License-Identifier: MIT
#pragma once

#include "host/ModelObjects.h"

namespace Mivo::Bench {

// Makes the host calls that writing the mesh to STL makes, in the same order, and writes
// nothing: the count walk, then each facet's polygon, corners and winding, and its colour index
// when withStyles. Answers a sum of some of the answers.
double MakeWritersHostCalls(const IPolygonMesh& mesh, bool withStyles);

}  // namespace Mivo::Bench
