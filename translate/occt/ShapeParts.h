// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_TShape.hxx>
#include <gp_Trsf.hxx>

#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// A shape that is meshed once however many leaf parts show it: a solid, a free shell or a group
// of free faces, in coordinates of its own (no location).
struct CadProduct {
  TopoDS_Shape shape;
  TopTools_IndexedMapOfShape faces;             // its faces, indexed from 1
  std::vector<std::optional<Rgba>> faceColors;  // by face index - 1: a face's own colour
};

// A leaf part of the model: one product placed in the file's coordinates.
struct CadLeaf {
  std::size_t product;
  gp_Trsf toFile;
  std::string name;           // the instance's, else the product's; empty when neither has one
  std::optional<Rgba> color;  // the instance's, else the product's (nearest in the assembly wins)
};

struct CadLeafParts {
  std::vector<CadProduct> products;
  std::vector<CadLeaf> leaves;
  std::vector<std::string> hidden;  // the names of leaves left out as hidden; may be empty
};

using ShapeNames = NCollection_DataMap<TopoDS_Shape, std::string, TopTools_ShapeMapHasher>;
using FaceColors = NCollection_DataMap<TopoDS_Shape, Rgba, TopTools_ShapeMapHasher>;

// A piece of a shape, located where it lies in the shape, as a product of the parts.
struct Piece {
  std::size_t product;
  gp_Trsf inShape;
  std::string name;  // the sub-shape's, from the names given; may be empty
};

// Gathers leaf parts from shapes: each shape's pieces are its solids, its free shells and, for
// each compound, its free faces as one group (edges and points are no pieces); each piece
// without its location becomes a product, once for each shape it is made of.
class PartCollector {
 public:
  // faceColors and names are keyed by sub-shapes as they lie in shape.
  std::vector<Piece> PiecesOf(const TopoDS_Shape& shape, const FaceColors& faceColors,
                              const ShapeNames& names);
  CadLeafParts& Parts() { return parts_; }

 private:
  void Add(const TopoDS_Shape& shape, const FaceColors& faceColors, const ShapeNames& names,
           std::vector<Piece>& pieces);
  std::size_t AddProduct(const TopoDS_Shape& located, const FaceColors& faceColors);

  std::map<const TopoDS_TShape*, std::size_t> byShape_;
  CadLeafParts parts_;
};

// The leaf parts of a shape that has neither names nor colours (a BREP file's): each piece is
// a part, placed where it lies.
CadLeafParts CollectShapeParts(const TopoDS_Shape& shape);

}  // namespace Mivo::Translate
