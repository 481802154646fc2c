// SPDX-License-Identifier: MIT
// Render-style colours by id, and the style whose colour heads each part's file.

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"

namespace Mivo {

// Stores the colours of render styles that specify one, and picks the style that is current for a
// part. The pick looks up the part's first child by id, so meshes and sets have to be registered
// before their part is handled.
void ColorRegistry::Store(IRenderStyle& style) {
  Color color;
  if (style.GetColor(color) != ValueSpecified) return;
  styleColors[style.ObjectId()] = color;
}

void ColorRegistry::SelectPartStyle(const IPart& part, const GeometryRegistry& geometry) {
  const IdSet partStyles = part.RenderStyleIds();
  if (!partStyles.IsEmpty()) {
    currentStyleId = partStyles.At(0);
    return;
  }
  // Needs a part with at least one child; STLConsumerImpl::SelectPartStyle returns early for an
  // empty one.
  const UTF8String firstChild = part.Child(0).Id();
  IdSet childStyles;
  if (const auto mesh = geometry.meshes.find(firstChild);
      mesh != geometry.meshes.end() && mesh->second) {
    childStyles = mesh->second->RenderStyleIds();
  } else if (const auto set = geometry.geometricSets.find(firstChild);
             set != geometry.geometricSets.end() && set->second) {
    childStyles = set->second->RenderStyleIds();
  }
  if (!childStyles.IsEmpty()) currentStyleId = childStyles.At(0);
}

}  // namespace Mivo
