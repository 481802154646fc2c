// SPDX-License-Identifier: MIT
// Writes the sample CAD model, a desk lamp, as STEP with Open CASCADE: an assembly of named,
// coloured parts; the shades' rims have a colour of their own; the two knobs are two instances
// of one part, as are the two shades (one of them in a colour of its instance); the two arms
// are one part and its mirror image (a location cannot mirror, so the mirror image is a part of
// its own).
//   mivo-make-cad-sample OUTPUT.step

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <exception>
#include <iostream>

#include "translate/occt/writing/CadModelWriter.h"

namespace {

using namespace Mivo::Translate;

Quantity_Color Srgb(double r, double g, double b) {
  return Quantity_Color(r, g, b, Quantity_TOC_sRGB);
}

// A slab with rounded vertical edges and a hole for the column.
TopoDS_Shape Base() {
  const TopoDS_Shape slab = BRepPrimAPI_MakeBox(gp_Pnt(-60, -40, 0), 120, 80, 10).Shape();
  BRepFilletAPI_MakeFillet rounded(slab);
  for (TopExp_Explorer e(slab, TopAbs_EDGE); e.More(); e.Next()) {
    TopoDS_Vertex a, b;
    TopExp::Vertices(TopoDS::Edge(e.Current()), a, b);
    if (BRep_Tool::Pnt(a).Z() != BRep_Tool::Pnt(b).Z()) rounded.Add(12, TopoDS::Edge(e.Current()));
  }
  const TopoDS_Shape hole =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 7, 10).Shape();
  return BRepAlgoAPI_Cut(rounded.Shape(), hole).Shape();
}

TopoDS_Shape Knob() {
  return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 10), 6).Shape();
}

// A column with a ball on top.
TopoDS_Shape Column() {
  const TopoDS_Shape rod =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 6, 118).Shape();
  return BRepAlgoAPI_Fuse(rod, BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 122), 10).Shape()).Shape();
}

// An arm leaning out to one side: a tilted rod and a knuckle at its end.
TopoDS_Shape Arm() {
  const gp_Dir out(0.8, 0, 0.6);
  const TopoDS_Shape rod = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 122), out), 4, 70).Shape();
  const gp_Pnt end = gp_Pnt(0, 0, 122).Translated(gp_Vec(out) * 70);
  return BRepAlgoAPI_Fuse(rod, BRepPrimAPI_MakeSphere(end, 7).Shape()).Shape();
}

// A conical shade with a torus for a rim, hanging from the knuckle at (56, 0, 164).
TopoDS_Shape Shade() {
  const TopoDS_Shape cone =
      BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(56, 0, 120), gp_Dir(0, 0, 1)), 30, 8, 38).Shape();
  const TopoDS_Shape hollow =
      BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(56, 0, 118), gp_Dir(0, 0, 1)), 28, 6, 36).Shape();
  return BRepAlgoAPI_Cut(cone, hollow).Shape();
}

TopoDS_Shape Rim() {
  return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(56, 0, 120), gp_Dir(0, 0, 1)), 30, 2.5).Shape();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mivo-make-cad-sample OUTPUT.step\n";
    return 2;
  }
  try {
    CadModelWriter writer;
    const TDF_Label lamp = writer.AddAssembly("Desk lamp");
    const TDF_Label base = writer.AddPart(Base(), "Base", Srgb(0.22, 0.24, 0.28));
    const TDF_Label knob = writer.AddPart(Knob(), "Knob", Srgb(0.8, 0.1, 0.1));
    const TDF_Label column = writer.AddPart(Column(), "Column", Srgb(0.75, 0.76, 0.78));
    const TDF_Label arm = writer.AddPart(Arm(), "Arm", Srgb(0.85, 0.45, 0.1));
    const TDF_Label mirrored = writer.AddPart(Mirrored(Arm(), gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)),
                                              "Arm, mirrored", Srgb(0.85, 0.45, 0.1));
    const TopoDS_Shape shade = BRepAlgoAPI_Fuse(Shade(), Rim()).Shape();
    const TDF_Label shadeLabel = writer.AddPart(shade, "Shade", Srgb(0.1, 0.45, 0.35));
    // The rim's faces: those of the fused shape that lie on the torus.
    for (TopExp_Explorer e(shade, TopAbs_FACE); e.More(); e.Next())
      if (BRep_Tool::Surface(TopoDS::Face(e.Current()))->DynamicType()->Name() ==
          std::string("Geom_ToroidalSurface"))
        writer.ColorSubShape(shadeLabel, e.Current(), Srgb(0.95, 0.8, 0.2));

    writer.AddInstance(lamp, base, gp_Trsf(), "Base");
    writer.AddInstance(lamp, knob, Moved(-42, -22, 0), "Left knob");
    writer.AddInstance(lamp, knob, Moved(42, -22, 0), "Right knob");
    writer.AddInstance(lamp, column, gp_Trsf(), "Column");
    writer.AddInstance(lamp, arm, gp_Trsf(), "Right arm");
    writer.AddInstance(lamp, mirrored, gp_Trsf(), "Left arm");
    writer.AddInstance(lamp, shadeLabel, gp_Trsf(), "Right shade");
    writer.AddInstance(lamp, shadeLabel, Moved(-112, 0, 0), "Left shade", Srgb(0.55, 0.15, 0.2));
    writer.WriteStep(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "mivo-make-cad-sample: " << error.what() << "\n";
    return 1;
  } catch (const Standard_Failure& failure) {
    std::cerr << "mivo-make-cad-sample: " << failure.GetMessageString() << "\n";
    return 1;
  }
  return 0;
}
