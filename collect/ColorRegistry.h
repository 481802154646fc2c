// SPDX-License-Identifier: MIT
#pragma once

#include <map>

#include "host/Color.h"
#include "host/Strings.h"

namespace Mivo {

// One run's render-style colours by style id, and the style whose colour goes into the header of
// the file being written. Empty unless binary output with colour is wanted.
struct ColorRegistry {
  UTF8String currentStyleId;  // kept from part to part until a part names another
  std::map<UTF8String, Color> styleColors;
};

}  // namespace Mivo
