#include "translate/occt/ProductMeshing.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Message_ProgressScope.hxx>
#include <OSD_Parallel.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cmath>

#include "translate/occt/EdgeSplitting.h"
#include "translate/occt/SurfaceDeviation.h"

namespace Mivo::Translate {

namespace {

// A product is meshed again at most this many times; each time its deflection shrinks by the
// factor that would bring the measured deviation just under the tolerance, were deviation
// proportional to deflection, within these bounds.
constexpr int kMaxRounds = 8;
constexpr double kAim = 0.9;
constexpr double kLeast = 0.1, kMost = 0.9;
// A round that brings the deviation down by less than this share is the last.
constexpr double kProgress = 0.05;

IMeshTools_Parameters Parameters(const TessellationRequest& request, double deflection) {
  IMeshTools_Parameters parameters;
  parameters.Deflection = deflection;
  if (request.normalToleranceDegrees > 0.0) {
    // The angle between neighbouring triangles inside a face too: the mesher's default there
    // is twice the angle along edges.
    parameters.Angle = request.normalToleranceDegrees * M_PI / 180.0;
    parameters.AngleInterior = parameters.Angle;
  }
  parameters.InParallel = request.parallel;
  parameters.Relative = false;
  return parameters;
}

class Mesher {
 public:
  Mesher(const std::vector<CadProduct>& products, const TessellationRequest& request)
      : products_(products),
        request_(request),
        result_(products.size()),
        deflection_(products.size(), request.tolerance) {}

  std::vector<MeshedProduct> Run(const Message_ProgressRange& progress) {
    Message_ProgressScope scope(progress, "Meshing", 4);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const CadProduct& product : products_) builder.Add(all, product.shape);
    BRepMesh_IncrementalMesh(all, Parameters(request_, request_.tolerance), scope.Next(2));
    std::vector<std::size_t> pending(products_.size());
    for (std::size_t p = 0; p < pending.size(); ++p) pending[p] = p;
    Measure(pending);
    Refine(scope.Next());
    Finish();
    scope.Next();
    return std::move(result_);
  }

 private:
  void Refine(const Message_ProgressRange& progress) {
    Message_ProgressScope scope(progress, "Meshing finer", kMaxRounds);
    std::vector<std::size_t> exceeding = Exceeding();
    for (int round = 0; round < kMaxRounds && !exceeding.empty(); ++round) {
      std::vector<double> before;
      for (const std::size_t p : exceeding) {
        before.push_back(result_[p].deviation);
        const double shrink =
            std::clamp(kAim * request_.tolerance / result_[p].deviation, kLeast, kMost);
        deflection_[p] *= shrink;
        // The mesher keeps a triangulation that it finds fine enough for its own measure.
        BRepTools::Clean(products_[p].shape);
        BRepMesh_IncrementalMesh(products_[p].shape, Parameters(request_, deflection_[p]));
      }
      Measure(exceeding);
      std::vector<std::size_t> still;
      for (std::size_t i = 0; i < exceeding.size(); ++i) {
        const double deviation = result_[exceeding[i]].deviation;
        if (deviation > request_.tolerance && deviation < before[i] * (1.0 - kProgress))
          still.push_back(exceeding[i]);
      }
      exceeding.swap(still);
      scope.Next();
    }
  }

  std::vector<std::size_t> Exceeding() const {
    std::vector<std::size_t> exceeding;
    for (std::size_t p = 0; p < result_.size(); ++p)
      if (result_[p].deviation > request_.tolerance) exceeding.push_back(p);
    return exceeding;
  }

  // Every face of the products, at once.
  void Measure(const std::vector<std::size_t>& which) {
    struct FaceOf {
      std::size_t product;
      int face;
    };
    std::vector<FaceOf> faces;
    for (const std::size_t p : which)
      for (int f = 1; f <= products_[p].faces.Extent(); ++f) faces.push_back({p, f});
    std::vector<double> deviation(faces.size(), 0.0);
    OSD_Parallel::For(
        0, static_cast<int>(faces.size()),
        [&](int i) {
          const TopoDS_Face& face = TopoDS::Face(products_[faces[i].product].faces(faces[i].face));
          TopLoc_Location location;
          const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
          if (!triangulation.IsNull()) deviation[i] = TriangulationDeviation(face, *triangulation);
        },
        !request_.parallel);
    for (const std::size_t p : which) result_[p].deviation = 0.0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      double& of = result_[faces[i].product].deviation;
      of = std::max(of, deviation[i]);
    }
  }

  void Finish() {
    OSD_Parallel::For(
        0, static_cast<int>(products_.size()),
        [&](int p) {
          WeldResult welded = WeldFaces(products_[p].faces);
          result_[p].mesh = std::move(welded.mesh);
          result_[p].facesWithoutTriangles = welded.facesWithoutTriangles;
          if (request_.maxEdge) SplitLongEdges(result_[p].mesh, *request_.maxEdge);
        },
        !request_.parallel);
  }

  const std::vector<CadProduct>& products_;
  const TessellationRequest& request_;
  std::vector<MeshedProduct> result_;
  std::vector<double> deflection_;
};

}  // namespace

std::vector<MeshedProduct> MeshProducts(const std::vector<CadProduct>& products,
                                        const TessellationRequest& request,
                                        const Message_ProgressRange& progress) {
  return Mesher(products, request).Run(progress);
}

}  // namespace Mivo::Translate
