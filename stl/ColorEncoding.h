// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "host/Color.h"
#include "host/Ids.h"
#include "host/ModelObjects.h"
#include "host/Strings.h"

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

// The colours of one binary file, drawn from a run's render-style colours by id: the header's
// colour block and each facet's attribute. Refers to the colours and the header's style id, owns
// neither. A facet's style that has no colour gets a default entry added, which the header of a
// later file then finds. Made by default, it gives no block and every facet 0x8000.
class FacetColors {
 public:
  using StyleColors = std::map<UTF8String, Color>;
  static constexpr std::size_t kHeaderBlockSize = 10;

  FacetColors() = default;
  // `headerStyleId` names the style whose colour heads the file (empty: none); `facetColors`
  // says whether facets carry colours of their own.
  FacetColors(StyleColors& styleColors, const UTF8String& headerStyleId, bool facetColors)
      : styleColors_(&styleColors), headerStyleId_(&headerStyleId), facetColors_(facetColors) {}

  // The header's "COLOR=" block; answers its size, 0 when the file has no colour.
  std::size_t HeaderBlock(std::array<char, kHeaderBlockSize>& block) const;
  void PrepareMesh(const IPolygonMesh& mesh, MeshColorContext& context);
  std::uint16_t Attribute(const IPolygonMesh& mesh, std::uint32_t polygon,
                          const MeshColorContext& context);

 private:
  StyleColors* styleColors_ = nullptr;
  const UTF8String* headerStyleId_ = nullptr;
  bool facetColors_ = false;
};

}  // namespace Mivo
