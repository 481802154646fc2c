// SPDX-License-Identifier: MIT
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace Mivo::Translate {

// The free-form shapes that the CAD tests are made of.

// A vase lofted through a circle, an ellipse and a smaller circle: a closed solid whose side is
// one B-spline face.
TopoDS_Shape LoftedVase();

// One B-spline face 200 across with waves 2 high and 100 long.
TopoDS_Face WavyFace();

}  // namespace Mivo::Translate
