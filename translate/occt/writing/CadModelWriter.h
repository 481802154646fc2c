// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <Quantity_Color.hxx>
#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

namespace Mivo::Translate {

// Builds an assembly document of named, coloured parts and writes it as STEP or IGES: the
// models that the tests and the sample are made of. Colours are given as sRGB fractions, as the
// files hold them. The writer owns its document.
class CadModelWriter {
 public:
  CadModelWriter();

  // A part (a product) of its own, not yet placed anywhere unless it is a free shape.
  TDF_Label AddPart(const TopoDS_Shape& shape, const std::string& name,
                    std::optional<Quantity_Color> color = std::nullopt);
  // A colour of its own for one face (or any sub-shape) of a part.
  void ColorSubShape(const TDF_Label& part, const TopoDS_Shape& face, const Quantity_Color& color);
  TDF_Label AddAssembly(const std::string& name);
  // An instance of the part in the assembly, placed by location.
  TDF_Label AddInstance(const TDF_Label& assembly, const TDF_Label& part, const gp_Trsf& location,
                        const std::string& name,
                        std::optional<Quantity_Color> color = std::nullopt);

  // Marks a part, an assembly or an instance invisible.
  void Hide(const TDF_Label& label);
  // Puts a part or an instance on a layer of that name, made visible or not when first named.
  void AddToLayer(const TDF_Label& label, const std::string& layer, bool visible);
  // A colour for one nested occurrence: the instance path names an instance inside the
  // sub-assembly that the first instance places, and so on down (at least two instances).
  void ColorOccurrence(const std::vector<TDF_Label>& path, const Quantity_Color& color);

  // The shapes are in millimetres; the file declares unit ("MM", "INCH", ...) and holds its
  // numbers in it. Throws std::runtime_error when the file cannot be written.
  void WriteStep(const std::string& path, const char* unit = "MM");
  void WriteIges(const std::string& path, const char* unit = "MM");

 private:
  Handle(TDocStd_Document) document_;
};

// Writes a shape as a BREP file. Throws std::runtime_error when it cannot.
void WriteBrep(const TopoDS_Shape& shape, const std::string& path);

// A translation by (x, y, z), to place an instance with.
gp_Trsf Moved(double x, double y, double z);

// The shape mirrored in the plane through point with the given normal, as a shape of its own:
// a location cannot mirror.
TopoDS_Shape Mirrored(const TopoDS_Shape& shape, const gp_Pnt& point, const gp_Dir& normal);

// The first face of shape whose surface is a plane with the given normal, lying farthest along
// it: the top face of a box or a cylinder for +z.
TopoDS_Shape OuterPlanarFace(const TopoDS_Shape& shape, const gp_Dir& normal);

}  // namespace Mivo::Translate
