// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/Color.h"
#include "host/Ids.h"

namespace Mivo {

// The attribute of every facet while colour output is off: no colour of the object's own.
constexpr std::uint16_t kNoColorAttribute = 0x8000;

// What every facet of one mesh needs to find its colour; made afresh for each mesh.
struct MeshColorContext {
  bool wanted = false;  // colour output is on, so facets have attributes of their own
  Color meshColor = Color(0, 0, 0);
  bool hasOwnColor = false;  // meshColor came from a render style of the mesh
  IdSetSet polygonStyleSets;
};

// A facet attribute: 5 bits each of red, green and blue (levels by truncation, so that only a
// full channel reaches 31) and bit 15 set when the colour is not the object's own.
std::uint16_t ColorToAttribute(const Color& color, bool own);

}  // namespace Mivo
