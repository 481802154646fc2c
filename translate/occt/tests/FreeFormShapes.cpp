// SPDX-License-Identifier: MIT
#include "translate/occt/tests/FreeFormShapes.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <cmath>

namespace Mivo::Translate {

namespace {

// Builds two free-form shapes that share no state: one skins a solid over closed wires, the other
// fits a surface to a grid of sampled heights.
TopoDS_Wire Ring(const gp_Circ& circle) {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

}  // namespace

TopoDS_Shape LoftedVase() {
  // The first flag closes the ends to make a solid; the second, false, asks for a smooth skin
  // instead of ruled strips between neighbouring sections.
  BRepOffsetAPI_ThruSections loft(true, false);
  loft.AddWire(Ring(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10)));
  loft.AddWire(
      BRepBuilderAPI_MakeWire(
          BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(0, 0, 15), gp_Dir(0, 0, 1)), 16, 8))
              .Edge())
          .Wire());
  loft.AddWire(Ring(gp_Circ(gp_Ax2(gp_Pnt(2, 0, 30), gp_Dir(0, 0, 1)), 5)));
  loft.Build();
  return loft.Shape();
}

TopoDS_Face WavyFace() {
  constexpr int kPoints = 17;
  TColgp_Array2OfPnt points(1, kPoints, 1, kPoints);
  for (int i = 1; i <= kPoints; ++i)
    for (int j = 1; j <= kPoints; ++j) {
      // Seventeen points make 16 steps of 12.5, so 200 in all, with eight steps to a wave: at i =
      // 3, x is 25 and the sine reaches 1.
      const double x = 12.5 * (i - 1), y = 12.5 * (j - 1);
      points(i, j) =
          gp_Pnt(x, y, 2.0 * std::sin(x / 100 * 2 * M_PI) * std::cos(y / 100 * 2 * M_PI));
    }
  const GeomAPI_PointsToBSplineSurface surface(points);
  return BRepBuilderAPI_MakeFace(surface.Surface(), 1e-6).Face();
}

}  // namespace Mivo::Translate
