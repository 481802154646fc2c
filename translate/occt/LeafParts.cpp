// SPDX-License-Identifier: MIT
#include "translate/occt/LeafParts.h"

#include <Quantity_ColorRGBA.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_GraphNode.hxx>
#include <XCAFDoc_LayerTool.hxx>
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
  // Without a character in place of those beyond ASCII, the conversion is to UTF-8.
  return TCollection_AsciiString(name->Get()).ToCString();
}

class Collector {
 public:
  Collector(const Handle(TDocStd_Document) & document, bool includeHidden)
      : document_(document),
        colors_(XCAFDoc_DocumentTool::ColorTool(document->Main())),
        layers_(XCAFDoc_DocumentTool::LayerTool(document->Main())),
        includeHidden_(includeHidden) {}

  CadLeafParts Run() {
    for (XCAFPrs_DocumentExplorer explorer(document_, XCAFPrs_DocumentExplorerFlags_OnlyLeafNodes);
         explorer.More(); explorer.Next())
      AddLeaf(explorer);
    return std::move(collector_.Parts());
  }

 private:
  void AddLeaf(const XCAFPrs_DocumentExplorer& explorer) {
    const XCAFPrs_DocumentNode& node = explorer.Current();
    std::string name = NameOf(node.Label);
    if (name.empty()) name = NameOf(node.RefLabel);
    if (!includeHidden_ && Hidden(explorer)) {
      collector_.Parts().hidden.push_back(name);
      return;
    }
    std::optional<Rgba> color = OccurrenceColor(explorer);
    if (!color && node.Style.IsSetColorSurf()) color = ToRgba(node.Style.GetColorSurfRGBA());
    const gp_Trsf toFile = node.Location.Transformation();
    for (const Piece& piece : PiecesOf(node.RefLabel))
      collector_.Parts().leaves.push_back(
          {piece.product, toFile * piece.inShape, piece.name.empty() ? name : piece.name, color});
  }

  bool Invisible(const TDF_Label& label) const {
    if (label.IsNull()) return false;
    if (!colors_->IsVisible(label)) return true;
    TDF_LabelSequence layers;
    layers_->GetLayers(label, layers);
    for (const TDF_Label& layer : layers)
      if (!layers_->IsVisible(layer)) return true;
    return false;
  }

  // Whether the file marks the leaf, its product, or any assembly or instance above it
  // invisible, itself or by a layer.
  bool Hidden(const XCAFPrs_DocumentExplorer& explorer) const {
    for (int depth = 0; depth <= explorer.CurrentDepth(); ++depth) {
      const XCAFPrs_DocumentNode& node = explorer.Current(depth);
      if (Invisible(node.Label) || Invisible(node.RefLabel)) return true;
    }
    return false;
  }

  // The colour that a nested occurrence gives the leaf: the instances from some assembly level
  // down to the leaf, the longest path (set from the highest level) first.
  std::optional<Rgba> OccurrenceColor(const XCAFPrs_DocumentExplorer& explorer) const {
    const int depth = explorer.CurrentDepth();
    // Depth 0 is a free shape of the document, no instance.
    for (int from = 1; from < depth; ++from) {
      TDF_LabelSequence path;
      for (int d = from; d <= depth; ++d) path.Append(explorer.Current(d).Label);
      Handle(XCAFDoc_GraphNode) occurrence;
      if (!XCAFDoc_ShapeTool::FindSHUO(path, occurrence)) continue;
      Quantity_ColorRGBA color;
      if (colors_->GetColor(occurrence->Label(), XCAFDoc_ColorSurf, color) ||
          colors_->GetColor(occurrence->Label(), XCAFDoc_ColorGen, color))
        return ToRgba(color);
    }
    return std::nullopt;
  }

  // A product label's pieces, once for each label however many instances it has.
  const std::vector<Piece>& PiecesOf(const TDF_Label& label) {
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    const auto known = byLabel_.find(entry.ToCString());
    if (known != byLabel_.end()) return known->second;
    FaceColors faceColors;
    ShapeNames names;
    ReadSubShapes(label, faceColors, names);
    return byLabel_
        .emplace(entry.ToCString(),
                 collector_.PiecesOf(XCAFDoc_ShapeTool::GetShape(label), faceColors, names))
        .first->second;
  }

  // The colours of the faces that sub-shape labels colour, a face's own label over that of a
  // shell or solid holding it; and the names of sub-shapes that can be pieces.
  void ReadSubShapes(const TDF_Label& label, FaceColors& faceColors, ShapeNames& names) {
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
    // Bind replaces the colour of a wider shape.
    for (const auto& [shape, color] : faceLevel) faceColors.Bind(shape, color);
  }

  Handle(TDocStd_Document) document_;
  Handle(XCAFDoc_ColorTool) colors_;
  Handle(XCAFDoc_LayerTool) layers_;
  const bool includeHidden_;
  PartCollector collector_;
  std::map<std::string, std::vector<Piece>> byLabel_;
};

}  // namespace

CadLeafParts CollectLeafParts(const Handle(TDocStd_Document) & document, bool includeHidden) {
  return Collector(document, includeHidden).Run();
}

}  // namespace Mivo::Translate
