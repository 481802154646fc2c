// SPDX-License-Identifier: MIT
#include "translate/occt/writing/CadModelWriter.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Controller.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_GraphNode.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>

#include <limits>
#include <stdexcept>

namespace Mivo::Translate {

namespace {

// Collects parts, assemblies and placed instances in one XCAF document, then transfers that
// document to a STEP or IGES file. Labels tie the calls together: adding something returns its
// label, which later calls take to place, colour, hide or layer it, so a part and its assembly
// must exist before the instance that joins them. Units go through Open CASCADE's process-wide
// parameters, so each write sets its own. The free functions at the end work on bare shapes and
// need no document.
void Name(const TDF_Label& label, const std::string& name) {
  // The true flag reads the bytes as UTF-8, which names beyond ASCII need; an empty name leaves
  // the label as it is.
  if (!name.empty()) TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
}

Handle(XCAFDoc_ShapeTool) Shapes(const Handle(TDocStd_Document) & document) {
  return XCAFDoc_DocumentTool::ShapeTool(document->Main());
}

Handle(XCAFDoc_ColorTool) Colors(const Handle(TDocStd_Document) & document) {
  return XCAFDoc_DocumentTool::ColorTool(document->Main());
}

}  // namespace

CadModelWriter::CadModelWriter() {
  // The default messenger belongs to the whole process, so this silences Open CASCADE's messages
  // for other code too, not just for this writer.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document_);
}

TDF_Label CadModelWriter::AddPart(const TopoDS_Shape& shape, const std::string& name,
                                  std::optional<Quantity_Color> color) {
  // With false, a compound stays one part instead of being split into an assembly of its members.
  const TDF_Label part = Shapes(document_)->AddShape(shape, false);
  Name(part, name);
  if (color) Colors(document_)->SetColor(part, *color, XCAFDoc_ColorSurf);
  return part;
}

void CadModelWriter::ColorSubShape(const TDF_Label& part, const TopoDS_Shape& face,
                                   const Quantity_Color& color) {
  // The face must be taken from the very shape that was added as the part: one built anew with
  // equal geometry is not found, and the label comes back null.
  const TDF_Label sub = Shapes(document_)->AddSubShape(part, face);
  if (sub.IsNull()) throw std::runtime_error("the shape is no sub-shape of the part");
  Colors(document_)->SetColor(sub, color, XCAFDoc_ColorSurf);
}

TDF_Label CadModelWriter::AddAssembly(const std::string& name) {
  const TDF_Label assembly = Shapes(document_)->NewShape();
  Name(assembly, name);
  return assembly;
}

TDF_Label CadModelWriter::AddInstance(const TDF_Label& assembly, const TDF_Label& part,
                                      const gp_Trsf& location, const std::string& name,
                                      std::optional<Quantity_Color> color) {
  // An identity given as a location of its own loses the instance's name in STEP.
  const TopLoc_Location placed =
      location.Form() == gp_Identity ? TopLoc_Location() : TopLoc_Location(location);
  const TDF_Label instance = Shapes(document_)->AddComponent(assembly, part, placed);
  Name(instance, name);
  // The colour sits on the instance, not on the part, so other instances of the same part keep
  // theirs.
  if (color) Colors(document_)->SetColor(instance, *color, XCAFDoc_ColorSurf);
  return instance;
}

void CadModelWriter::Hide(const TDF_Label& label) {
  Colors(document_)->SetVisibility(label, false);
}

void CadModelWriter::AddToLayer(const TDF_Label& label, const std::string& layer, bool visible) {
  const Handle(XCAFDoc_LayerTool) layers = XCAFDoc_DocumentTool::LayerTool(document_->Main());
  const TCollection_ExtendedString name(layer.c_str(), true);
  TDF_Label found;
  if (!layers->FindLayer(name, found)) {
    found = layers->AddLayer(name);
    layers->SetVisibility(found, visible);
  }
  layers->SetLayer(label, found);
}

void CadModelWriter::ColorOccurrence(const std::vector<TDF_Label>& path,
                                     const Quantity_Color& color) {
  TDF_LabelSequence labels;
  // The order is outermost first: {left, bottom} means the instance "bottom" inside the
  // sub-assembly that "left" places, and leaves "bottom" under any other instance alone.
  for (const TDF_Label& label : path) labels.Append(label);
  Handle(XCAFDoc_GraphNode) occurrence;
  if (!Shapes(document_)->SetSHUO(labels, occurrence))
    throw std::runtime_error("the instances do not make a nested occurrence");
  Colors(document_)->SetColor(occurrence->Label(), color, XCAFDoc_ColorSurf);
}

void CadModelWriter::WriteStep(const std::string& path, const char* unit) {
  // Init registers the STEP parameters; before that, setting the unit would find no such parameter
  // and have no effect.
  STEPCAFControl_Controller::Init();
  Interface_Static::SetCVal("write.step.unit", unit);
  // Rebuilds the assemblies' compound shapes from their components, which adding instances does
  // not keep up to date.
  Shapes(document_)->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  writer.SetLayerMode(true);
  // A failed transfer skips the write, and both failures end in the same exception.
  if (!writer.Transfer(document_, STEPControl_AsIs) ||
      writer.Write(path.c_str()) != IFSelect_RetDone)
    throw std::runtime_error("could not write " + path);
}

void CadModelWriter::WriteIges(const std::string& path, const char* unit) {
  IGESControl_Controller::Init();
  // Solids as solids (B-rep entities), not as loose trimmed surfaces.
  Interface_Static::SetIVal("write.iges.brep.mode", 1);
  Interface_Static::SetCVal("write.iges.unit", unit);
  Shapes(document_)->UpdateAssemblies();
  IGESCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  if (!writer.Transfer(document_) || !writer.Write(path.c_str()))
    throw std::runtime_error("could not write " + path);
}

void WriteBrep(const TopoDS_Shape& shape, const std::string& path) {
  if (!BRepTools::Write(shape, path.c_str())) throw std::runtime_error("could not write " + path);
}

gp_Trsf Moved(double x, double y, double z) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(x, y, z));
  return t;
}

TopoDS_Shape Mirrored(const TopoDS_Shape& shape, const gp_Pnt& point, const gp_Dir& normal) {
  gp_Trsf mirror;
  // A gp_Ax2 mirrors in its plane, while a gp_Ax1 would give a half turn about an axis. With
  // normal +z at the origin, a peg from z 0 to 10 comes to lie from 0 to -10.
  mirror.SetMirror(gp_Ax2(point, normal));
  return BRepBuilderAPI_Transform(shape, mirror, true).Shape();
}

TopoDS_Shape OuterPlanarFace(const TopoDS_Shape& shape, const gp_Dir& normal) {
  TopoDS_Shape best;
  // Starts below any real distance, so that a face on the negative side of the origin can still
  // win.
  double farthest = -std::numeric_limits<double>::infinity();
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const BRepAdaptor_Surface surface(TopoDS::Face(e.Current()));
    if (surface.GetType() != GeomAbs_Plane) continue;
    const gp_Pln plane = surface.Plane();
    // Parallel holds for both senses, so the bottom face of a box passes as well; the distance
    // below decides between them.
    if (!plane.Axis().Direction().IsParallel(normal, 1e-9)) continue;
    // Any point of the plane gives the same distance, as the plane is square to the normal. A
    // cylinder standing from z 0 to 10 yields 0 and 10 for +z, and the face at 10 is kept.
    const double along = gp_Vec(plane.Location().XYZ()).Dot(gp_Vec(normal));
    if (along > farthest) farthest = along, best = e.Current();
  }
  if (best.IsNull()) throw std::runtime_error("the shape has no such planar face");
  return best;
}

}  // namespace Mivo::Translate
