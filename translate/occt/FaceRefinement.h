// SPDX-License-Identifier: MIT
#pragma once

#include <Poly_Triangulation.hxx>
#include <TopoDS_Face.hxx>

namespace Mivo::Translate {

struct Refined {
  double deviation = 0.0;  // the largest left
  // The largest left along boundary edges that a finer discretisation of the edges would bring
  // down; 0 when there is none.
  double alongEdges = 0.0;
};

// Brings the face's triangles within tolerance of its surface where the mesher left them
// farther: the longest inner edge of each such triangle is split at its middle in the surface's
// parameters, the new node put on the surface, until every triangle is within tolerance or
// lies farther only at the face's boundary: there only a finer discretisation of the edges
// helps, unless the edges themselves, or the nodes on them, lie that far from the surface. No
// triangle is split more than a bounded number of times. The triangulation (the face's own)
// keeps its nodes, to which the edges' polygons refer, and gains new ones.
Refined RefineFace(const TopoDS_Face& face, const Handle(Poly_Triangulation) & triangulation,
                   double tolerance);

}  // namespace Mivo::Translate
