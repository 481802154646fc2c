// SPDX-License-Identifier: MIT
// Writes the CAD models that the end-to-end tests read, with Open CASCADE's own writers, into the
// directory given: shapes of known size and radius in STEP, IGES and BREP, an assembly with
// names and colours, a part in inches, a file with no surfaces, and free-form models: a lofted
// B-spline solid, a large wavy face, a face and a closed box whose edges lie off them, hidden
// parts, a name in German and Chinese and a screw coloured through a nested occurrence.
//   mivo-make-cad-models DIRECTORY

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <exception>
#include <iostream>
#include <string>

#include "translate/occt/tests/FreeFormShapes.h"
#include "translate/occt/writing/CadModelWriter.h"

namespace {

using namespace Mivo::Translate;

const Quantity_Color kRed(1, 0, 0, Quantity_TOC_sRGB), kGreen(0, 1, 0, Quantity_TOC_sRGB),
    kBlue(0, 0, 1, Quantity_TOC_sRGB), kGrey(0.5, 0.5, 0.5, Quantity_TOC_sRGB);

// The writer's model as base.step or base.iges.
void WriteIn(const std::string& format, CadModelWriter& writer, const std::string& base) {
  if (format == "step")
    writer.WriteStep(base + ".step");
  else
    writer.WriteIges(base + ".iges");
}

// One solid part as a free shape, in each format.
void WriteSolid(const std::string& directory, const std::string& base, const TopoDS_Shape& shape,
                const std::string& name) {
  {
    CadModelWriter step;
    step.AddPart(shape, name);
    step.WriteStep(directory + "/" + base + ".step");
  }
  {
    CadModelWriter iges;
    iges.AddPart(shape, name);
    iges.WriteIges(directory + "/" + base + ".iges");
  }
  WriteBrep(shape, directory + "/" + base + ".brep");
}

// A grey plate and two instances of a red peg whose top face is blue: "Left peg" in the peg's
// colour, "Right peg" green by its instance's colour; and "Mirror peg", a peg mirrored in its
// base's plane (it hangs below the plate), a part of its own without a colour.
void WriteAssembly(const std::string& directory) {
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(40, 20, 2).Shape();
  const TopoDS_Shape peg =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 10).Shape();
  const TopoDS_Shape mirrored = Mirrored(peg, gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  for (const char* format : {"step", "iges"}) {
    CadModelWriter writer;
    const TDF_Label frame = writer.AddAssembly("Frame");
    const TDF_Label plateLabel = writer.AddPart(plate, "Plate", kGrey);
    const TDF_Label pegLabel = writer.AddPart(peg, "Peg", kRed);
    writer.ColorSubShape(pegLabel, OuterPlanarFace(peg, gp_Dir(0, 0, 1)), kBlue);
    const TDF_Label mirroredLabel = writer.AddPart(mirrored, "Mirrored peg");
    writer.AddInstance(frame, plateLabel, gp_Trsf(), "Base plate");
    writer.AddInstance(frame, pegLabel, Moved(10, 10, 2), "Left peg");
    writer.AddInstance(frame, pegLabel, Moved(30, 10, 2), "Right peg", kGreen);
    writer.AddInstance(frame, mirroredLabel, Moved(20, 10, 2), "Mirror peg");
    WriteIn(format, writer, directory + "/assembly");
  }
}

// A block of 1 x 2 x 3 inches, in files that declare the inch: the writers take the shapes in
// millimetres.
void WriteInches(const std::string& directory) {
  const TopoDS_Shape block = BRepPrimAPI_MakeBox(25.4, 50.8, 76.2).Shape();
  CadModelWriter step;
  step.AddPart(block, "Block");
  step.WriteStep(directory + "/inch.step", "INCH");
  CadModelWriter iges;
  iges.AddPart(block, "Block");
  iges.WriteIges(directory + "/inch.iges", "INCH");
}

// A line, and nothing to tessellate.
void WriteEdgesOnly(const std::string& directory) {
  CadModelWriter step;
  step.AddPart(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge(), "Line");
  step.WriteStep(directory + "/edges.step");
}

// Two solids side by side and a loose face, in one BREP compound: three parts.
void WriteCompound(const std::string& directory) {
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape());
  builder.Add(compound, BRepPrimAPI_MakeSphere(gp_Pnt(5, 0, 0), 1).Shape());
  builder.Add(compound, OuterPlanarFace(BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 1, 1, 1).Shape(),
                                        gp_Dir(0, 0, 1)));
  WriteBrep(compound, directory + "/compound.brep");
}

// A plate with two pegs and two boxes: "Shown peg" as any other, "Hidden peg" an invisible
// instance, "Ghost" an instance of an invisible part, "Layered box" of a part on the invisible
// layer "Construction".
void WriteHidden(const std::string& directory) {
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(40, 20, 2).Shape();
  const TopoDS_Shape peg =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 10).Shape();
  CadModelWriter writer;
  const TDF_Label frame = writer.AddAssembly("Frame");
  const TDF_Label plateLabel = writer.AddPart(plate, "Plate");
  const TDF_Label pegLabel = writer.AddPart(peg, "Peg");
  // Open CASCADE's STEP writer needs a colour on what it marks invisible.
  const TDF_Label ghost = writer.AddPart(BRepPrimAPI_MakeBox(4, 4, 4).Shape(), "Ghost", kGrey);
  writer.Hide(ghost);
  writer.AddInstance(frame, plateLabel, gp_Trsf(), "Base plate");
  writer.AddInstance(frame, pegLabel, Moved(5, 10, 2), "Shown peg");
  writer.Hide(writer.AddInstance(frame, pegLabel, Moved(15, 10, 2), "Hidden peg", kGrey));
  writer.AddInstance(frame, ghost, Moved(25, 10, 2), "Ghost box");
  const TDF_Label layered = writer.AddPart(BRepPrimAPI_MakeBox(3, 3, 3).Shape(), "Layered");
  writer.AddToLayer(layered, "Construction", false);
  writer.AddInstance(frame, layered, Moved(35, 10, 2), "Layered box");
  writer.WriteStep(directory + "/hidden.step");
}

// A product named in German and Chinese, in STEP and IGES.
void WriteNames(const std::string& directory) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  for (const char* format : {"step", "iges"}) {
    CadModelWriter writer;
    writer.AddPart(box, "Gehäuse 部品");
    WriteIn(format, writer, directory + "/names");
  }
}

// Two instances of a sub-assembly "Joint" of two screws, "Top screw" and "Bottom screw", red by
// their part: in "Left joint" (at x 0) the bottom screw is blue through a nested occurrence;
// "Right joint" (at x 20) is green by its instance, which the screws' nearer red overrides.
void WriteNestedColors(const std::string& directory) {
  const TopoDS_Shape screw =
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1, 6).Shape();
  CadModelWriter writer;
  const TDF_Label top = writer.AddAssembly("Bench");
  const TDF_Label joint = writer.AddAssembly("Joint");
  const TDF_Label screwLabel = writer.AddPart(screw, "Screw", kRed);
  writer.AddInstance(joint, screwLabel, Moved(0, 0, 0), "Top screw");
  const TDF_Label bottom = writer.AddInstance(joint, screwLabel, Moved(5, 0, 0), "Bottom screw");
  const TDF_Label left = writer.AddInstance(top, joint, Moved(0, 0, 10), "Left joint");
  writer.AddInstance(top, joint, Moved(20, 0, 10), "Right joint", kGreen);
  writer.ColorOccurrence({left, bottom}, kBlue);
  writer.WriteStep(directory + "/screws.step");
}

// The vase of LoftedVase, as STEP, IGES and BREP.
void WriteLoft(const std::string& directory) {
  WriteSolid(directory, "loft", LoftedVase(), "Vase");
}

// The face of WavyFace: some thousands of facets at the default tolerance, tens of millions at
// 0.0001.
void WriteWavyFace(const std::string& directory) {
  WriteBrep(WavyFace(), directory + "/wavy.brep");
}

// A disc on the plane z = 0 bounded by a circle at z = 0.5: the file's edge lies 0.5 off its
// face, and no facet can come closer than that at the boundary.
void WriteEdgesOffFace(const std::string& directory) {
  const TopoDS_Wire rim =
      BRepBuilderAPI_MakeWire(
          BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0.5), gp_Dir(0, 0, 1)), 10)).Edge())
          .Wire();
  WriteBrep(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), rim).Face(),
            directory + "/off-edges.brep");
}

// A closed box 10 wide whose top face lies on the plane z = 10.5 while its edges stay at z = 10:
// a solid that is closed and still 0.5 beyond the tolerance at the top.
void WriteLiftedLid(const std::string& directory) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  const TopoDS_Face top = TopoDS::Face(OuterPlanarFace(box, gp_Dir(0, 0, 1)));
  TopoDS_Face lifted = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 10.5), gp_Dir(0, 0, 1)),
                                               BRepTools::OuterWire(top))
                           .Face();
  lifted.Orientation(top.Orientation());
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next())
    builder.Add(shell, f.Current().IsSame(top) ? TopoDS_Shape(lifted) : f.Current());
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  WriteBrep(solid, directory + "/lid.brep");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mivo-make-cad-models DIRECTORY\n";
    return 2;
  }
  const std::string directory = argv[1];
  try {
    WriteSolid(directory, "sphere", BRepPrimAPI_MakeSphere(gp_Pnt(5, -3, 2), 10).Shape(), "Ball");
    WriteSolid(directory, "cylinder",
               BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 20).Shape(),
               "Roller");
    WriteAssembly(directory);
    WriteInches(directory);
    WriteEdgesOnly(directory);
    WriteCompound(directory);
    WriteLoft(directory);
    WriteWavyFace(directory);
    WriteEdgesOffFace(directory);
    WriteHidden(directory);
    WriteNames(directory);
    WriteNestedColors(directory);
    WriteLiftedLid(directory);
  } catch (const std::exception& error) {
    std::cerr << "mivo-make-cad-models: " << error.what() << "\n";
    return 1;
  } catch (const Standard_Failure& failure) {
    std::cerr << "mivo-make-cad-models: " << failure.GetMessageString() << "\n";
    return 1;
  }
  return 0;
}
