// SPDX-License-Identifier: MIT
// Measures binary STL files against the exact B-rep they were made from, the same way for every
// tool: how far their facets lie from the nearest face at most (at each facet's corners, side
// midpoints and centroid, on every facet), and how many of their edges are open (used by one
// facet) or shared by more than two, corners matched by their float32 positions, each file on
// its own. Prints one line of JSON.
//   measure-stl MODEL FILE.stl...

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <OSD_Parallel.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "ReadShape.h"

namespace {

using Facet = std::array<std::array<float, 3>, 3>;

std::vector<Facet> ReadBinaryStl(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[84];
  if (!in.read(header, 84)) throw std::runtime_error("cannot read " + path);
  std::uint32_t count;
  std::memcpy(&count, header + 80, 4);
  std::vector<Facet> facets(count);
  char record[50];
  for (Facet& facet : facets) {
    if (!in.read(record, 50)) throw std::runtime_error(path + " is cut short");
    std::memcpy(facet.data(), record + 12, 36);
  }
  return facets;
}

struct EdgeCounts {
  std::uint64_t open = 0, shared = 0;
};

EdgeCounts CountEdges(const std::vector<Facet>& facets) {
  std::map<std::array<float, 3>, std::uint32_t> ids;
  std::unordered_map<std::uint64_t, std::uint32_t> uses;
  for (const Facet& facet : facets) {
    std::uint32_t v[3];
    for (int i = 0; i < 3; ++i)
      v[i] = ids.emplace(facet[i], static_cast<std::uint32_t>(ids.size())).first->second;
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = std::min(v[i], v[(i + 1) % 3]), b = std::max(v[i], v[(i + 1) % 3]);
      if (a != b) ++uses[(static_cast<std::uint64_t>(a) << 32) | b];
    }
  }
  EdgeCounts counts;
  for (const auto& [edge, n] : uses) {
    if (n == 1) ++counts.open;
    if (n > 2) ++counts.shared;
  }
  return counts;
}

// The faces' surfaces and boundaries, made once for each thread that asks.
struct FaceTools {
  Handle(ShapeAnalysis_Surface) surface;
  std::unique_ptr<BRepTopAdaptor_FClass2d> inside;
  std::optional<gp_Pnt2d> last;  // the foot found last
};

class Distances {
 public:
  explicit Distances(const TopoDS_Shape& shape) {
    TopExp::MapShapes(shape, TopAbs_FACE, faces_);
    Bnd_Box all;
    for (int f = 1; f <= faces_.Extent(); ++f) {
      Bnd_Box box;
      BRepBndLib::Add(faces_(f), box, false);
      boxes_.push_back(box);
      all.Add(box);
    }
    margin_ = all.IsVoid() ? 1.0 : 0.02 * std::sqrt(all.SquareExtent());
  }

  // To the nearest face: among those whose box, widened, holds the point (wider if none does),
  // by the point's foot on the face's surface where that lies inside the face, else exactly.
  double To(const gp_Pnt& p) const {
    thread_local std::map<const Distances*, std::vector<FaceTools>> perThread;
    std::vector<FaceTools>& tools = perThread[this];
    if (tools.empty()) tools.resize(faces_.Extent());
    for (double margin = margin_;; margin *= 10) {
      // The distance to each candidate's surface is no more than that to the face: nearest
      // surfaces first, and the exact distance only while it could still be the nearest.
      std::vector<std::pair<double, int>> candidates;
      for (int f = 1; f <= faces_.Extent(); ++f) {
        Bnd_Box box = boxes_[f - 1];
        box.Enlarge(margin);
        if (!box.IsOut(p)) candidates.emplace_back(ToSurface(p, f, tools[f - 1]), f);
      }
      std::sort(candidates.begin(), candidates.end());
      double nearest = std::numeric_limits<double>::infinity();
      for (const auto& [bound, f] : candidates) {
        if (bound >= nearest) break;
        nearest = std::min(nearest, ToFace(p, f, tools[f - 1], bound));
      }
      if (nearest < margin || margin > 1e9) return nearest;
    }
  }

 private:
  double ToSurface(const gp_Pnt& p, int f, FaceTools& tools) const {
    const TopoDS_Face& face = TopoDS::Face(faces_(f));
    if (tools.surface.IsNull()) {
      tools.surface = new ShapeAnalysis_Surface(BRep_Tool::Surface(face));
      tools.inside = std::make_unique<BRepTopAdaptor_FClass2d>(face, 1e-7);
    }
    tools.last = tools.surface->ValueOfUV(p, 1e-9);
    return tools.surface->Value(*tools.last).Distance(p);
  }

  // The foot found by ToSurface, when it lies inside the face; else the face's own extrema.
  double ToFace(const gp_Pnt& p, int f, const FaceTools& tools, double toSurface) const {
    if (tools.inside->Perform(*tools.last) == TopAbs_IN) return toSurface;
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), faces_(f));
    return distance.IsDone() ? distance.Value() : std::numeric_limits<double>::infinity();
  }

  TopTools_IndexedMapOfShape faces_;
  std::vector<Bnd_Box> boxes_;
  double margin_ = 1.0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: measure-stl MODEL FILE.stl...\n";
    return 2;
  }
  try {
    const Distances distances(ReadShape(argv[1]));
    std::vector<Facet> all;
    EdgeCounts edges;
    for (int i = 2; i < argc; ++i) {
      const std::vector<Facet> facets = ReadBinaryStl(argv[i]);
      const EdgeCounts counts = CountEdges(facets);
      edges.open += counts.open;
      edges.shared += counts.shared;
      all.insert(all.end(), facets.begin(), facets.end());
    }
    std::vector<double> deviation(all.size(), 0.0);
    OSD_Parallel::For(0, static_cast<int>(all.size()), [&](int s) {
      const Facet& facet = all[static_cast<std::size_t>(s)];
      gp_XYZ c[3];
      for (int i = 0; i < 3; ++i) c[i] = gp_XYZ(facet[i][0], facet[i][1], facet[i][2]);
      const gp_XYZ points[7] = {c[0],
                                c[1],
                                c[2],
                                (c[0] + c[1]) / 2,
                                (c[1] + c[2]) / 2,
                                (c[2] + c[0]) / 2,
                                (c[0] + c[1] + c[2]) / 3};
      for (const gp_XYZ& p : points) deviation[s] = std::max(deviation[s], distances.To(p));
    });
    const auto worst = std::max_element(deviation.begin(), deviation.end());
    const double largest = deviation.empty() ? 0.0 : *worst;
    if (std::getenv("MEASURE_WORST") && !deviation.empty()) {
      const Facet& f = all[static_cast<std::size_t>(worst - deviation.begin())];
      for (const auto& c : f) std::fprintf(stderr, "(%g %g %g) ", c[0], c[1], c[2]);
      std::fprintf(stderr, "\n");
    }
    std::printf(
        "{\"facets\": %zu, \"deviation\": %.6g, \"open_edges\": %llu, "
        "\"shared_edges\": %llu}\n",
        all.size(), largest, static_cast<unsigned long long>(edges.open),
        static_cast<unsigned long long>(edges.shared));
  } catch (const std::exception& error) {
    std::cerr << "measure-stl: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
