// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "translate/building/ModelBuilder.h"

namespace Mivo::Translate {

// What 3D printing needs to know of a part, measured on its facets as the file holds them.
struct PartCheck {
  std::string name;
  std::uint64_t facets = 0;
  std::uint64_t openEdges = 0;     // edges of one facet only
  std::uint64_t crowdedEdges = 0;  // edges shared by more than two facets
  std::uint64_t degenerate = 0;    // facets without area
  double volume = 0.0;             // enclosed, in the output's unit cubed
  bool Closed() const { return facets > 0 && openEdges == 0 && crowdedEdges == 0; }
};

// Measures an instance's triangles with their corners as written: as float32 in binary STL, as
// %e text in ASCII STL; corners that the file holds at one position are one vertex.
PartCheck CheckPart(const BuiltInstance& instance, bool ascii);

}  // namespace Mivo::Translate
