#include "translate/occt/LeafParts.h"

#include <BRep_Builder.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFPrs_DocumentExplorer.hxx>

#include <map>
#include <utility>

#include "translate/occt/OcctColor.h"

namespace Mivo::Translate {

namespace {

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get(), '?').ToCString();
}

// A piece of a product label's shape that is meshed on its own, located in the label's shape.
struct Piece {
  TopoDS_Shape shape;
  std::string name;  // of the sub-shape label that holds it, if any
};

// The pieces of a shape: solids, free shells, and the free faces of each compound as one group.
class Pieces {
 public:
  explicit Pieces(
      const NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher>& names)
      : names_(names) {}

  std::vector<Piece> Of(const TopoDS_Shape& shape) {
    Add(shape);
    return std::move(pieces_);
  }

 private:
  void Add(const TopoDS_Shape& shape) {
    switch (shape.ShapeType()) {
      case TopAbs_COMPOUND:
      case TopAbs_COMPSOLID: {
        TopoDS_Compound faces;
        BRep_Builder builder;
        bool hasFaces = false;
        for (TopoDS_Iterator child(shape); child.More(); child.Next()) {
          if (child.Value().ShapeType() == TopAbs_FACE) {
            if (!hasFaces) builder.MakeCompound(faces);
            builder.Add(faces, child.Value());
            hasFaces = true;
          } else {
            Add(child.Value());
          }
        }
        if (hasFaces) pieces_.push_back({faces, ""});
        break;
      }
      case TopAbs_SOLID:
      case TopAbs_SHELL:
      case TopAbs_FACE: {
        if (!TopExp_Explorer(shape, TopAbs_FACE).More()) break;  // an empty solid or shell
        const std::string* name = names_.Seek(shape);
        pieces_.push_back({shape, name ? *name : ""});
        break;
      }
      default:  // wires, edges and points have no surface
        break;
    }
  }

  const NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher>& names_;
  std::vector<Piece> pieces_;
};

class Collector {
 public:
  explicit Collector(const Handle(TDocStd_Document) & document)
      : document_(document), colors_(XCAFDoc_DocumentTool::ColorTool(document->Main())) {}

  CadLeafParts Run() {
    for (XCAFPrs_DocumentExplorer explorer(document_, XCAFPrs_DocumentExplorerFlags_OnlyLeafNodes);
         explorer.More(); explorer.Next())
      AddLeaf(explorer.Current());
    return std::move(parts_);
  }

 private:
  // A product label's pieces, as products of the result, and where each lies in the label's
  // shape.
  struct LabelPieces {
    std::vector<std::pair<std::size_t, gp_Trsf>> products;
    std::vector<std::string> names;
  };

  void AddLeaf(const XCAFPrs_DocumentNode& node) {
    const LabelPieces& pieces = PiecesOf(node.RefLabel);
    std::string name = NameOf(node.Label);
    if (name.empty()) name = NameOf(node.RefLabel);
    std::optional<Rgba> color;
    if (node.Style.IsSetColorSurf()) color = ToRgba(node.Style.GetColorSurfRGBA());
    const gp_Trsf toFile = node.Location.Transformation();
    for (std::size_t i = 0; i < pieces.products.size(); ++i) {
      const std::string& pieceName = pieces.names[i];
      parts_.leaves.push_back({pieces.products[i].first, toFile * pieces.products[i].second,
                               pieceName.empty() ? name : pieceName, color});
    }
  }

  const LabelPieces& PiecesOf(const TDF_Label& label) {
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    const auto known = byLabel_.find(entry.ToCString());
    if (known != byLabel_.end()) return known->second;

    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    SubShapeColors faceColors;
    NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher> names;
    ReadSubShapes(label, faceColors, names);
    LabelPieces result;
    for (const Piece& piece : Pieces(names).Of(shape)) {
      result.products.emplace_back(AddProduct(piece.shape, faceColors),
                                   piece.shape.Location().Transformation());
      result.names.push_back(piece.name);
    }
    return byLabel_.emplace(entry.ToCString(), std::move(result)).first->second;
  }

  using SubShapeColors = NCollection_DataMap<TopoDS_Shape, Rgba, TopTools_ShapeMapHasher>;

  // The colours of the faces that sub-shape labels colour, a face's own label over that of a
  // shell or solid holding it; and the names of sub-shapes that can be pieces.
  void ReadSubShapes(
      const TDF_Label& label, SubShapeColors& faceColors,
      NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher>& names) {
    TDF_LabelSequence subShapes;
    XCAFDoc_ShapeTool::GetSubShapes(label, subShapes);
    std::vector<std::pair<TopoDS_Shape, Rgba>> faceLevel, wider;
    for (const TDF_Label& sub : subShapes) {
      const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(sub);
      if (shape.IsNull()) continue;
      const std::string name = NameOf(sub);
      if (!name.empty() && shape.ShapeType() <= TopAbs_FACE) names.Bind(shape, name);
      Quantity_ColorRGBA color;
      if (!colors_->GetColor(sub, XCAFDoc_ColorSurf, color) &&
          !colors_->GetColor(sub, XCAFDoc_ColorGen, color))
        continue;
      (shape.ShapeType() == TopAbs_FACE ? faceLevel : wider).emplace_back(shape, ToRgba(color));
    }
    for (const auto& [shape, color] : wider) {
      TopTools_IndexedMapOfShape faces;
      TopExp::MapShapes(shape, TopAbs_FACE, faces);
      for (int i = 1; i <= faces.Extent(); ++i)
        if (!faceColors.IsBound(faces(i))) faceColors.Bind(faces(i), color);
    }
    for (const auto& [shape, color] : faceLevel) {
      if (faceColors.IsBound(shape)) faceColors.UnBind(shape);
      faceColors.Bind(shape, color);
    }
  }

  // The piece's shape without its location becomes a product, once for each shape.
  std::size_t AddProduct(const TopoDS_Shape& located, const SubShapeColors& faceColors) {
    const TopoDS_Shape shape = located.Located(TopLoc_Location());
    const auto known = byShape_.find(shape.TShape().get());
    if (known != byShape_.end()) return known->second;
    CadProduct product;
    product.shape = shape;
    TopExp::MapShapes(shape, TopAbs_FACE, product.faces);
    product.faceColors.resize(product.faces.Extent());
    for (int i = 1; i <= product.faces.Extent(); ++i)
      if (const Rgba* color = faceColors.Seek(product.faces(i).Moved(located.Location())))
        product.faceColors[i - 1] = *color;
    parts_.products.push_back(std::move(product));
    return byShape_[shape.TShape().get()] = parts_.products.size() - 1;
  }

  Handle(TDocStd_Document) document_;
  Handle(XCAFDoc_ColorTool) colors_;
  std::map<std::string, LabelPieces> byLabel_;
  std::map<const TopoDS_TShape*, std::size_t> byShape_;
  CadLeafParts parts_;
};

}  // namespace

CadLeafParts CollectLeafParts(const Handle(TDocStd_Document) & document) {
  return Collector(document).Run();
}

}  // namespace Mivo::Translate
