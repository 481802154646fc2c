// SPDX-License-Identifier: MIT
#include "translate/occt/WeldedMesh.h"

#include <BRep_Tool.hxx>
#include <NCollection_DataMap.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include <utility>

namespace Mivo::Translate {

namespace {

// Turns the faces' separate triangulations into one mesh by translating each face's node numbers
// into shared vertex ids. Nodes on edges are settled first, through edges_ and vertices_, which
// live on from face to face; nodes still at kUnset then get vertices of their own, and only after
// that are triangles written through local_. The edges have to come before that fill: a node keeps
// its first id, so a node filled too early would never be shared with the neighbouring face.
constexpr std::uint32_t kUnset = ~std::uint32_t{0};

class Welder {
 public:
  WeldResult Run(const TopTools_IndexedMapOfShape& faces) {
    for (int i = 1; i <= faces.Extent(); ++i) AddFace(TopoDS::Face(faces(i)), i - 1);
    // The result is moved out, so a Welder serves for one run.
    return std::move(result_);
  }

 private:
  void AddFace(const TopoDS_Face& face, std::uint32_t faceIndex) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull() || triangulation->NbTriangles() == 0) {
      ++result_.facesWithoutTriangles;
      return;
    }
    const gp_Trsf toProduct = location.Transformation();
    // Nodes count from 1, hence the extra slot; slot 0 stays unset and is never read.
    local_.assign(static_cast<std::size_t>(triangulation->NbNodes()) + 1, kUnset);
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
      AddEdge(TopoDS::Edge(e.Current()), triangulation, location, toProduct);
    for (int n = 1; n <= triangulation->NbNodes(); ++n)
      if (local_[n] == kUnset) local_[n] = NewVertex(NodeAt(*triangulation, n, toProduct));

    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
      int n[3];
      triangulation->Triangle(t).Get(n[0], n[1], n[2]);
      // Swapping two corners turns the winding round: (1, 2, 3) becomes (1, 3, 2).
      if (reversed) std::swap(n[1], n[2]);
      const std::uint32_t a = local_[n[0]], b = local_[n[1]], c = local_[n[2]];
      // Equal ids come from welding, as at a pole; SamePlace also catches corners with different
      // ids at one position.
      if (a == b || b == c || c == a || SamePlace(a, b) || SamePlace(b, c) || SamePlace(c, a))
        continue;
      result_.mesh.triangles.insert(result_.mesh.triangles.end(), {a, b, c});
      result_.mesh.faces.push_back(faceIndex);
    }
  }

  // The face's nodes on an edge become the edge's nodes, made by the first face that has it.
  void AddEdge(const TopoDS_Edge& edge, const Handle(Poly_Triangulation) & mesh,
               const TopLoc_Location& location, const gp_Trsf& toProduct) {
    const Handle(Poly_PolygonOnTriangulation) polygon =
        BRep_Tool::PolygonOnTriangulation(edge, mesh, location);
    // Without a polygon on this triangulation the edge shares nothing here, and its nodes are left
    // to the fill in AddFace.
    if (polygon.IsNull()) return;
    const Poly_Triangulation& triangulation = *mesh;
    const TColStd_Array1OfInteger& nodes = polygon->Nodes();
    const int count = nodes.Length();
    if (count == 0) return;
    if (BRep_Tool::Degenerated(edge)) {
      const std::uint32_t pole =
          VertexNode(TopExp::FirstVertex(edge), triangulation, nodes(nodes.Lower()), toProduct);
      for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) Join(nodes(i), pole);
      return;
    }
    std::vector<std::uint32_t>* known = edges_.ChangeSeek(edge);
    // Nodes are paired by their place in the polygon, so the counts must agree. A seam comes by
    // twice within one face, and its second pass ends up here, joining both sides of the seam.
    if (known && static_cast<int>(known->size()) == count) {
      for (int i = 0; i < count; ++i) Join(nodes(nodes.Lower() + i), (*known)[i]);
      return;
    }
    // A first face, or one whose polygon does not match the first's: this face's nodes.
    std::vector<std::uint32_t> ids(count);
    TopoDS_Vertex first, last;
    TopExp::Vertices(edge, first, last);
    for (int i = 0; i < count; ++i) {
      const int node = nodes(nodes.Lower() + i);
      // A node already reached through another edge, such as a common corner, passes its id on to
      // this edge.
      if (local_[node] != kUnset) {
        ids[i] = local_[node];
      } else if ((i == 0 || i == count - 1) && !first.IsNull() && !last.IsNull()) {
        ids[i] = EndNode(first, last, triangulation, node, toProduct);
        local_[node] = ids[i];
      } else {
        ids[i] = local_[node] = NewVertex(NodeAt(triangulation, node, toProduct));
      }
    }
    // After a mismatch the first face's list stays, so later faces still compare with that one;
    // the ends are shared all the same, through vertices_.
    if (!known) edges_.Bind(edge, std::move(ids));
  }

  // An end of an edge's polygon is the edge's vertex nearest to it.
  std::uint32_t EndNode(const TopoDS_Vertex& first, const TopoDS_Vertex& last,
                        const Poly_Triangulation& triangulation, int node,
                        const gp_Trsf& toProduct) {
    const gp_Pnt p = NodeAt(triangulation, node, toProduct);
    // Both points are in the product's coordinates. On a closed edge the two vertices are the
    // same, and the tie goes to first.
    const TopoDS_Vertex& nearest =
        p.SquareDistance(BRep_Tool::Pnt(first)) <= p.SquareDistance(BRep_Tool::Pnt(last)) ? first
                                                                                          : last;
    return VertexNode(nearest, triangulation, node, toProduct);
  }

  // The first node to reach a vertex fixes its position; later nodes take the id, even if their
  // own coordinates differ slightly.
  std::uint32_t VertexNode(const TopoDS_Vertex& vertex, const Poly_Triangulation& triangulation,
                           int node, const gp_Trsf& toProduct) {
    if (const std::uint32_t* known = vertices_.Seek(vertex)) return *known;
    const std::uint32_t id = NewVertex(NodeAt(triangulation, node, toProduct));
    vertices_.Bind(vertex, id);
    return id;
  }

  // A node keeps the first id it was given: the one of the edge or vertex that reached it first.
  void Join(int node, std::uint32_t id) {
    if (local_[node] == kUnset) local_[node] = id;
  }

  static gp_Pnt NodeAt(const Poly_Triangulation& triangulation, int node,
                       const gp_Trsf& toProduct) {
    return triangulation.Node(node).Transformed(toProduct);
  }

  std::uint32_t NewVertex(const gp_Pnt& p) {
    std::vector<double>& positions = result_.mesh.positions;
    positions.insert(positions.end(), {p.X(), p.Y(), p.Z()});
    // Three doubles make a vertex: with 12 stored after the insert, the new id is 12 / 3 - 1 = 3.
    return static_cast<std::uint32_t>(positions.size() / 3 - 1);
  }

  // Compares exactly, without a tolerance, so thin triangles with distinct corners are kept.
  bool SamePlace(std::uint32_t a, std::uint32_t b) const {
    const double* p = &result_.mesh.positions[3 * static_cast<std::size_t>(a)];
    const double* q = &result_.mesh.positions[3 * static_cast<std::size_t>(b)];
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
  }

  // The hasher ignores orientation but not location: an edge run forwards by one face and
  // backwards by the next is one key.
  NCollection_DataMap<TopoDS_Shape, std::vector<std::uint32_t>, TopTools_ShapeMapHasher> edges_;
  NCollection_DataMap<TopoDS_Shape, std::uint32_t, TopTools_ShapeMapHasher> vertices_;
  std::vector<std::uint32_t> local_;  // the mesh vertex of each node of the current face
  WeldResult result_;
};

}  // namespace

WeldResult WeldFaces(const TopTools_IndexedMapOfShape& faces) {
  return Welder().Run(faces);
}

}  // namespace Mivo::Translate
