// SPDX-License-Identifier: MIT
#include "translate/occt/FaceRefinement.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translate/occt/SurfaceDeviation.h"

namespace Mivo::Translate {

namespace {

// A face gains at most this many nodes for each it had, and this many more; a triangle of the
// mesher's is split into at most 2^kDepth.
constexpr int kGrowth = 16;
constexpr int kExtra = 10000;
constexpr int kDepth = 12;
// Finer edges are asked for when the edge's curve itself lies within this share of the
// tolerance from the surface.
constexpr double kBoundaryAim = 0.5;

std::uint64_t EdgeKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
}

class Refiner {
 public:
  Refiner(const TopoDS_Face& face, const Handle(Poly_Triangulation) & triangulation,
          double tolerance)
      : distance_(face, tolerance), triangulation_(*triangulation), tolerance_(tolerance) {
    // Where each side of the boundary lies on its edge's curve.
    TopLoc_Location location;
    BRep_Tool::Triangulation(face, location);
    toMesh_ = location.Transformation().Inverted();
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      const Handle(Poly_PolygonOnTriangulation) polygon =
          BRep_Tool::PolygonOnTriangulation(edge, triangulation, location);
      if (polygon.IsNull() || !polygon->HasParameters() || BRep_Tool::Degenerated(edge) ||
          !BRep_Tool::IsGeometric(edge))
        continue;
      curves_.emplace_back(edge);
      const TColStd_Array1OfInteger& nodes = polygon->Nodes();
      for (int i = nodes.Lower(); i < nodes.Upper(); ++i)
        sides_[EdgeKey(nodes(i) - 1, nodes(i + 1) - 1)] = {
            curves_.size() - 1, 0.5 * (polygon->Parameter(i) + polygon->Parameter(i + 1))};
    }
  }

  Refined Run() {
    Load();
    const int limit = kGrowth * static_cast<int>(nodes_.size()) + kExtra;
    while (!worst_.empty() && static_cast<int>(nodes_.size()) < limit) {
      const auto [deviation, t] = worst_.top();
      worst_.pop();
      if (deviation != deviation_[t] || depth_[t] >= kDepth) continue;  // changed since, or done
      const int edge = EdgeToSplit(t);
      if (edge >= 0) Split(t, edge);
    }
    if (static_cast<int>(nodes_.size()) > triangulation_.NbNodes()) Store();
    Refined result;
    result.alongEdges = alongEdges_;
    result.deviation = Largest();
    return result;
  }

 private:
  void Load() {
    for (int i = 1; i <= triangulation_.NbNodes(); ++i) {
      nodes_.push_back(triangulation_.Node(i));
      uv_.push_back(triangulation_.UVNode(i));
    }
    for (int t = 1; t <= triangulation_.NbTriangles(); ++t) {
      std::array<int, 3> n;
      triangulation_.Triangle(t).Get(n[0], n[1], n[2]);
      for (int& i : n) --i;
      triangles_.push_back(n);
    }
    deviation_.resize(triangles_.size());
    depth_.assign(triangles_.size(), 0);
    nodeOffset_.assign(nodes_.size(), -1.0);
    for (int t = 0; t < static_cast<int>(triangles_.size()); ++t) {
      for (int i = 0; i < 3; ++i) Attach(Corner(t, i), Corner(t, i + 1), t);
      Measure(t);
    }
  }

  int Corner(int t, int i) const { return triangles_[t][i % 3]; }

  // The largest distance of the triangles and of the mesher's nodes (which the triangles'
  // measure leaves out where it samples). Their measures are exact above the tolerance and bounds
  // below it: those are measured again, largest first, with the largest found so far as the
  // floor, while they could still be the largest.
  double Largest() {
    const int nodes = distance_.ExactForTriangles() ? 0 : triangulation_.NbNodes();
    std::vector<std::pair<double, int>> measures;  // triangles, then nodes after them
    measures.reserve(deviation_.size() + nodes);
    for (int t = 0; t < static_cast<int>(deviation_.size()); ++t)
      measures.emplace_back(deviation_[t], t);
    for (int n = 0; n < nodes; ++n)
      measures.emplace_back(NodeOffset(n), static_cast<int>(deviation_.size()) + n);
    double largest = 0.0;
    for (const auto& [measure, i] : measures) largest = std::max(largest, measure);
    if (largest > tolerance_) return largest;
    std::sort(measures.begin(), measures.end(), std::greater<>());
    largest = 0.0;
    for (const auto& [measure, i] : measures) {
      if (measure <= largest) break;
      const int t = i, n = i - static_cast<int>(deviation_.size());
      largest = std::max(largest, n < 0 ? MeasureTriangle(t, largest)
                                        : distance_.Point(nodes_[n], &uv_[n], largest));
    }
    return largest;
  }

  void Attach(int a, int b, int t) {
    std::array<int, 2>& sharing =
        edges_.try_emplace(EdgeKey(a, b), std::array<int, 2>{-1, -1}).first->second;
    (sharing[0] < 0 ? sharing[0] : sharing[1]) = t;
  }

  void Reattach(int a, int b, int from, int to) {
    std::array<int, 2>& sharing = edges_.at(EdgeKey(a, b));
    (sharing[0] == from ? sharing[0] : sharing[1]) = to;
  }

  double MeasureTriangle(int t, double floor) {
    const gp_Pnt corners[3] = {nodes_[Corner(t, 0)], nodes_[Corner(t, 1)], nodes_[Corner(t, 2)]};
    const gp_Pnt2d uv[3] = {uv_[Corner(t, 0)], uv_[Corner(t, 1)], uv_[Corner(t, 2)]};
    return distance_.Triangle(corners, &uv, floor);
  }

  // Exact where beyond the tolerance, which is all that splitting needs to know.
  void Measure(int t) {
    deviation_[t] = MeasureTriangle(t, tolerance_);
    if (deviation_[t] > tolerance_) worst_.emplace(deviation_[t], t);
  }

  // How far a node of the mesher's lies from the surface, exact where beyond the tolerance; new
  // nodes lie on it.
  double NodeOffset(int node) {
    if (node >= static_cast<int>(nodeOffset_.size())) return 0.0;
    if (nodeOffset_[node] < 0.0)
      nodeOffset_[node] = distance_.Point(nodes_[node], &uv_[node], tolerance_);
    return nodeOffset_[node];
  }

  // A side on the boundary that lies too far from the surface: only a finer discretisation of
  // its edge brings it closer, by as much as the side lies off the edge's curve.
  void BoundaryTooFar(int a, int b, double off) {
    const auto side = sides_.find(EdgeKey(a, b));
    if (side == sides_.end()) return;
    gp_XYZ onCurve = curves_[side->second.curve].Value(side->second.middle).XYZ();
    toMesh_.Transforms(onCurve);
    const double chord = (0.5 * (nodes_[a].XYZ() + nodes_[b].XYZ()) - onCurve).Modulus();
    if (off - chord < kBoundaryAim * tolerance_) alongEdges_ = std::max(alongEdges_, off);
  }

  // The triangle's longest inner edge (by its first corner), or -1 when splitting it cannot
  // help: a corner or a boundary side lies too far from the surface, or no inner edge is left.
  int EdgeToSplit(int t) {
    int best = -1;
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
      const int a = Corner(t, i), b = Corner(t, i + 1);
      if (NodeOffset(a) > tolerance_) return -1;
      const std::array<int, 2>& sharing = edges_.at(EdgeKey(a, b));
      if (sharing[1] < 0) {
        const gp_Pnt middle((nodes_[a].XYZ() + nodes_[b].XYZ()) * 0.5);
        const gp_Pnt2d at((uv_[a].XY() + uv_[b].XY()) * 0.5);
        const double off = distance_.Point(middle, &at, tolerance_);
        if (off > tolerance_) {
          BoundaryTooFar(a, b, off);
          return -1;
        }
        continue;
      }
      const double length = nodes_[a].SquareDistance(nodes_[b]);
      if (length > longest) longest = length, best = i;
    }
    return best;
  }

  void Split(int t, int edge) {
    const int a = Corner(t, edge), b = Corner(t, edge + 1);
    const std::array<int, 2> sharing = edges_.at(EdgeKey(a, b));
    edges_.erase(EdgeKey(a, b));
    const int m = static_cast<int>(nodes_.size());
    uv_.emplace_back((uv_[a].XY() + uv_[b].XY()) * 0.5);
    nodes_.push_back(distance_.At(uv_.back()));
    for (const int s : sharing) {
      int i = 0;
      while (EdgeKey(Corner(s, i), Corner(s, i + 1)) != EdgeKey(a, b)) ++i;
      const int x = Corner(s, i), y = Corner(s, i + 1), z = Corner(s, i + 2);
      const int added = static_cast<int>(triangles_.size());
      triangles_[s] = {x, m, z};
      triangles_.push_back({m, y, z});
      deviation_.push_back(0.0);
      const int depth = ++depth_[s];
      depth_.push_back(depth);
      Reattach(y, z, s, added);
      Attach(x, m, s);
      Attach(m, z, s);
      Attach(m, z, added);
      Attach(m, y, added);
      Measure(s);
      Measure(added);
    }
  }

  void Store() {
    const int oldNodes = triangulation_.NbNodes();
    triangulation_.ResizeNodes(static_cast<int>(nodes_.size()), true);
    for (int i = oldNodes; i < static_cast<int>(nodes_.size()); ++i) {
      triangulation_.SetNode(i + 1, nodes_[i]);
      triangulation_.SetUVNode(i + 1, uv_[i]);
    }
    triangulation_.ResizeTriangles(static_cast<int>(triangles_.size()), true);
    for (int t = 0; t < static_cast<int>(triangles_.size()); ++t)
      triangulation_.SetTriangle(
          t + 1, Poly_Triangle(triangles_[t][0] + 1, triangles_[t][1] + 1, triangles_[t][2] + 1));
  }

  SurfaceDistance distance_;
  Poly_Triangulation& triangulation_;
  const double tolerance_;
  gp_Trsf toMesh_;  // from the face's coordinates to the triangulation's
  struct Side {
    std::size_t curve;
    double middle;  // the parameter of its middle on the curve
  };
  std::vector<BRepAdaptor_Curve> curves_;
  std::unordered_map<std::uint64_t, Side> sides_;  // the boundary's, by their nodes
  double alongEdges_ = 0.0;
  std::vector<int> depth_;          // how often each triangle's ancestors were split
  std::vector<double> nodeOffset_;  // of the mesher's nodes, -1 until measured
  std::vector<gp_Pnt> nodes_;
  std::vector<gp_Pnt2d> uv_;
  std::vector<std::array<int, 3>> triangles_;
  std::vector<double> deviation_;
  std::unordered_map<std::uint64_t, std::array<int, 2>> edges_;  // the triangles at each edge
  std::priority_queue<std::pair<double, int>> worst_;            // triangles beyond tolerance
};

}  // namespace

Refined RefineFace(const TopoDS_Face& face, const Handle(Poly_Triangulation) & triangulation,
                   double tolerance) {
  if (!triangulation->HasUVNodes() || !SurfaceDistance(face, tolerance).HasSurface())
    return {TriangulationDeviation(face, *triangulation, {tolerance}), 0.0};
  return Refiner(face, triangulation, tolerance).Run();
}

}  // namespace Mivo::Translate
