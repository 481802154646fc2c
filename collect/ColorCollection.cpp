// SPDX-License-Identifier: MIT
// Render-style colours by id, and the style whose colour heads each part's file.

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"

namespace Mivo {

namespace {

bool WantsColor(STLConsumerOptions& options) {
  return options.WantBinary() && options.WantColor();
}

}  // namespace

STLConsumerImpl::Result STLConsumerImpl::Consume(IRenderStyle* style) {
  if (!colors || !style || !WantsColor(*options)) return IConsumer::ObjectReleasable;
  Color color;
  if (style->GetColor(color) != ValueSpecified) return IConsumer::ObjectReleasable;
  colors->styleColors[style->ObjectId()] = color;
  return IConsumer::ObjectReleasable;
}

// The part's own first style, else that of its first child; otherwise the previous part's
// style stays current.
void STLConsumerImpl::SelectPartStyle(IPart* part) {
  if (!colors || !geometry || !part || part->ChildCount() == 0 || !WantsColor(*options)) return;
  const IdSet partStyles = part->RenderStyleIds();
  if (!partStyles.IsEmpty()) {
    colors->currentStyleId = partStyles.At(0);
    return;
  }
  const UTF8String firstChild = part->Child(0).Id();
  IdSet childStyles;
  if (const auto mesh = geometry->meshes.find(firstChild);
      mesh != geometry->meshes.end() && mesh->second) {
    childStyles = mesh->second->RenderStyleIds();
  } else if (const auto set = geometry->geometricSets.find(firstChild);
             set != geometry->geometricSets.end() && set->second) {
    childStyles = set->second->RenderStyleIds();
  }
  if (!childStyles.IsEmpty()) colors->currentStyleId = childStyles.At(0);
}

Color& STLConsumerImpl::StyleColor(const UTF8String& id) {
  return colors->styleColors[id];
}

}  // namespace Mivo
