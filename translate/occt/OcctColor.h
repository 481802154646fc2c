// SPDX-License-Identifier: MIT
#pragma once

#include <Quantity_ColorRGBA.hxx>

#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// A document's colour as the file gave it: Open CASCADE keeps colours in linear RGB and converts
// the sRGB values of STEP and IGES files on reading; the values are turned back.
inline Rgba ToRgba(const Quantity_ColorRGBA& color) {
  double r = 0.0, g = 0.0, b = 0.0;
  color.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
  return Rgba{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), color.Alpha()};
}

}  // namespace Mivo::Translate
