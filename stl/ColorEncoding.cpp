// SPDX-License-Identifier: MIT
#include "stl/ColorEncoding.h"

#include <cstring>

#include "host/NumericConverter.h"

namespace Mivo {

namespace {

// 0.001 lifts products that come out a hair below k for the fraction k/31.
int Level(double fraction) {
  const double scaled = fraction * 31.0 + 0.001;
  if (!(scaled >= 1.0)) return 0;  // NaN included
  if (scaled >= 31.0) return 31;
  return static_cast<int>(scaled);
}

unsigned char ClampByte(int component) {
  return static_cast<unsigned char>(component < 0 ? 0 : component > 255 ? 255 : component);
}

}  // namespace

std::uint16_t ColorToAttribute(const Color& color, bool own) {
  int value = Level(color.FractionRed()) + Level(color.FractionGreen()) * 32 +
              Level(color.FractionBlue()) * 1024;
  if (!own) value += 0x8000;
  return NumericConverter::IntToUShort(value);
}

std::size_t FacetColors::HeaderBlock(std::array<char, kHeaderBlockSize>& block) const {
  if (!styleColors_ || headerStyleId_->IsEmpty()) return 0;
  const auto found = styleColors_->find(*headerStyleId_);
  if (found == styleColors_->end()) return 0;
  const Color color = found->second;
  const char tag[] = "COLOR=";
  std::memcpy(block.data(), tag, 6);
  block[6] = static_cast<char>(ClampByte(color.Red()));
  block[7] = static_cast<char>(ClampByte(color.Green()));
  block[8] = static_cast<char>(ClampByte(color.Blue()));
  block[9] = static_cast<char>(ClampByte(color.Alpha()));
  return kHeaderBlockSize;
}

void FacetColors::PrepareMesh(const IPolygonMesh& mesh, MeshColorContext& context) {
  context.wanted = facetColors_ && styleColors_;
  context.meshColor = Color(0, 0, 0);
  context.hasOwnColor = false;
  if (context.wanted) {
    const IdSet styles = mesh.RenderStyleIds();
    if (!styles.IsEmpty()) {
      context.meshColor = (*styleColors_)[styles.At(0)];
      context.hasOwnColor = true;
    }
  }
  context.polygonStyleSets = IdSetSet();
  mesh.PolygonRenderStyleIds(context.polygonStyleSets);
}

// A polygon's own style wins over the mesh's; without either the facet is black, not own.
std::uint16_t FacetColors::Attribute(const IPolygonMesh& mesh, std::uint32_t polygon,
                                     const MeshColorContext& context) {
  if (!context.wanted) return kNoColorAttribute;
  const IdSet* styles = nullptr;
  std::uint32_t index = 0;
  if (!context.polygonStyleSets.IsEmpty() &&
      mesh.PolygonRenderStyleIndex(polygon, index) == ValueSpecified &&
      index < context.polygonStyleSets.Size()) {
    // An index past the sets is the host's slip; the facet falls back to the mesh's colour.
    styles = &context.polygonStyleSets.At(index);
  }
  if (!styles || styles->IsEmpty()) return ColorToAttribute(context.meshColor, context.hasOwnColor);
  return ColorToAttribute((*styleColors_)[styles->At(0)], true);
}

}  // namespace Mivo
