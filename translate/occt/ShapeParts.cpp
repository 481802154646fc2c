// SPDX-License-Identifier: MIT
#include "translate/occt/ShapeParts.h"

#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <utility>

namespace Mivo::Translate {

// Breaks a shape into pieces and registers the product behind each one. Add walks down through
// nested compounds and appends pieces in the order met, while AddProduct strips a piece's location
// and returns an index into parts_.products. That list and byShape_ outlive a call, so later
// shapes reuse products made for earlier ones.
std::vector<Piece> PartCollector::PiecesOf(const TopoDS_Shape& shape, const FaceColors& faceColors,
                                           const ShapeNames& names) {
  std::vector<Piece> pieces;
  Add(shape, faceColors, names, pieces);
  return pieces;
}

void PartCollector::Add(const TopoDS_Shape& shape, const FaceColors& faceColors,
                        const ShapeNames& names, std::vector<Piece>& pieces) {
  switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID: {
      TopoDS_Compound faces;
      BRep_Builder builder;
      bool hasFaces = false;
      // The iterator composes the parent's location into each child, so pieces at any nesting
      // depth lie in the outermost shape's coordinates.
      for (TopoDS_Iterator child(shape); child.More(); child.Next()) {
        if (child.Value().ShapeType() == TopAbs_FACE) {
          if (!hasFaces) builder.MakeCompound(faces);
          builder.Add(faces, child.Value());
          hasFaces = true;
        } else {
          Add(child.Value(), faceColors, names, pieces);
        }
      }
      // The placement is the identity because the grouped faces keep their own locations inside
      // the new compound.
      if (hasFaces) pieces.push_back({AddProduct(faces, faceColors), gp_Trsf(), ""});
      break;
    }
    case TopAbs_SOLID:
    case TopAbs_SHELL:
    case TopAbs_FACE: {
      if (!TopExp_Explorer(shape, TopAbs_FACE).More()) break;  // an empty solid or shell
      const std::string* name = names.Seek(shape);
      pieces.push_back(
          {AddProduct(shape, faceColors), shape.Location().Transformation(), name ? *name : ""});
      break;
    }
    default:  // wires, edges and points have no surface
      break;
  }
}

// Keyed by the underlying TShape, so copies differing only in location or orientation share one
// product, with the colours read when it was first made.
std::size_t PartCollector::AddProduct(const TopoDS_Shape& located, const FaceColors& faceColors) {
  const TopoDS_Shape shape = located.Located(TopLoc_Location());
  const auto known = byShape_.find(shape.TShape().get());
  if (known != byShape_.end()) return known->second;
  CadProduct product;
  product.shape = shape;
  TopExp::MapShapes(shape, TopAbs_FACE, product.faces);
  product.faceColors.resize(product.faces.Extent());
  // Colours are keyed by faces as they lie in the whole shape, so the removed location is put back
  // for the lookup; face 1's colour goes to element 0.
  for (int i = 1; i <= product.faces.Extent(); ++i)
    if (const Rgba* color = faceColors.Seek(product.faces(i).Moved(located.Location())))
      product.faceColors[i - 1] = *color;
  parts_.products.push_back(std::move(product));
  // The stored product holds the TShape, which keeps this pointer key valid.
  return byShape_[shape.TShape().get()] = parts_.products.size() - 1;
}

CadLeafParts CollectShapeParts(const TopoDS_Shape& shape) {
  PartCollector collector;
  for (const Piece& piece : collector.PiecesOf(shape, FaceColors(), ShapeNames()))
    collector.Parts().leaves.push_back({piece.product, piece.inShape, "", std::nullopt});
  return std::move(collector.Parts());
}

}  // namespace Mivo::Translate
