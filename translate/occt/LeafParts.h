#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <TDocStd_Document.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include "translate/ImportedModel.h"

namespace Mivo::Translate {

// A shape that is meshed once however many leaf parts show it: a solid, a free shell or a group
// of free faces, in coordinates of its own (no location).
struct CadProduct {
  TopoDS_Shape shape;
  TopTools_IndexedMapOfShape faces;             // its faces, indexed from 1
  std::vector<std::optional<Rgba>> faceColors;  // by face index - 1: a face's own colour
};

// A leaf part of the assembly: one product placed in the file's coordinates.
struct CadLeaf {
  std::size_t product;
  gp_Trsf toFile;
  std::string name;           // the instance's, else the product's; empty when neither has one
  std::optional<Rgba> color;  // the instance's, else the product's (nearest in the assembly wins)
};

struct CadLeafParts {
  std::vector<CadProduct> products;
  std::vector<CadLeaf> leaves;
};

// The leaf parts of a document, as its assembly structure places them. A leaf whose shape is a
// compound gives a part for each of its solids, each free shell and each group of free faces;
// edges and points are no parts. Faces take the colours of the sub-shapes that hold them, the
// smallest such sub-shape winning.
CadLeafParts CollectLeafParts(const Handle(TDocStd_Document) & document);

}  // namespace Mivo::Translate
