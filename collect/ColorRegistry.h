// SPDX-License-Identifier: MIT
#pragma once

#include <map>

#include "host/Color.h"
#include "host/ModelObjects.h"
#include "host/Strings.h"

namespace Mivo {

struct GeometryRegistry;

// One run's render-style colours by style id, and the style whose colour goes into the header of
// the file being written. Empty unless binary output with colour is wanted.
struct ColorRegistry {
  UTF8String currentStyleId;  // kept from part to part until a part names another
  std::map<UTF8String, Color> styleColors;

  // Keeps the style's colour, when it has one, in place of any earlier under its id.
  void Store(IRenderStyle& style);
  // The part's own first style, else that of its first child (a registered mesh or set) becomes
  // current; otherwise the previous part's style stays current.
  void SelectPartStyle(const IPart& part, const GeometryRegistry& geometry);
  // The colour stored for `id`; a default one is stored first when there is none.
  Color& StyleColor(const UTF8String& id) { return styleColors[id]; }
};

}  // namespace Mivo
