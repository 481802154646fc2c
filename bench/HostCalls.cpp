// SPDX-License-Identifier: MIT
// Kept apart from the benchmark's model, so that the compiler cannot see which host class it
// calls and every call goes through the interface, as the plug-in's do.

#include "bench/HostCalls.h"

#include "stl/FacetWalk.h"

namespace Mivo::Bench {

double MakeWritersHostCalls(const IPolygonMesh& mesh, bool withStyles) {
  // One addition a facet: a longer chain of them would cost more than the calls.
  std::uint64_t count = 0;
  ForEachFacet(mesh, [&](std::uint32_t, const IPolygon&) { ++count; });
  double sum = 0;
  ForEachFacetCorners(mesh, [&](std::uint32_t i, const FacetCorners& corners) {
    count += mesh.IsClockwise();
    sum += corners.p[2].Z();
    if (withStyles) {
      std::uint32_t index = 0;
      count += mesh.PolygonRenderStyleIndex(i, index) == ValueSpecified ? index : 0;
    }
  });
  return sum + static_cast<double>(count);
}

}  // namespace Mivo::Bench
