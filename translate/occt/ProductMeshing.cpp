// SPDX-License-Identifier: MIT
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
#include "translate/occt/FaceRefinement.h"
#include "translate/occt/SurfaceDeviation.h"

namespace Mivo::Translate {

namespace {

// A product whose faces stay beyond the tolerance after refining is meshed again, at most this
// many times; each time its deflection shrinks by the factor that would bring the measured
// deviation just under the tolerance, were deviation proportional to deflection, within these
// bounds.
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
        deflection_(products.size(), request.tolerance),
        alongEdges_(products.size(), 0.0) {}

  std::vector<MeshedProduct> Run(const Message_ProgressRange& progress) {
    // Shares of the progress: the mesher first, then measuring and refining, a face at a time,
    // then each later round, then welding.
    constexpr int kMeshing = 60, kMeasuring = 30, kRound = 1, kWelding = 10 - kMaxRounds * kRound;
    Message_ProgressScope scope(progress, nullptr, 100);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const CadProduct& product : products_) builder.Add(all, product.shape);
    BRepMesh_IncrementalMesh(all, Parameters(request_, request_.tolerance), scope.Next(kMeshing));
    std::vector<std::size_t> pending(products_.size());
    for (std::size_t p = 0; p < pending.size(); ++p) pending[p] = p;
    for (int round = 0; !pending.empty(); ++round) {
      std::vector<double> before;
      for (const std::size_t p : pending) before.push_back(result_[p].deviation);
      MeasureAndRefine(pending, scope.Next(round == 0 ? kMeasuring : kRound));
      std::vector<std::size_t> exceeding;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        const double deviation = result_[pending[i]].deviation;
        if (alongEdges_[pending[i]] > 0.0 && round < kMaxRounds &&
            (round == 0 || deviation < before[i] * (1.0 - kProgress)))
          exceeding.push_back(pending[i]);
      }
      for (const std::size_t p : exceeding) Remesh(p);
      pending.swap(exceeding);
    }
    Finish(scope.Next(kWelding));
    return std::move(result_);
  }

 private:
  // Finer, where refining the faces could not help: the edges' discretisation is too coarse.
  void Remesh(std::size_t p) {
    deflection_[p] *= std::clamp(kAim * request_.tolerance / alongEdges_[p], kLeast, kMost);
    // The mesher keeps a triangulation that it finds fine enough for its own measure.
    BRepTools::Clean(products_[p].shape);
    BRepMesh_IncrementalMesh(products_[p].shape, Parameters(request_, deflection_[p]));
  }

  // Every face of the products, at once; faces beyond the tolerance are refined.
  void MeasureAndRefine(const std::vector<std::size_t>& which,
                        const Message_ProgressRange& progress) {
    struct FaceOf {
      std::size_t product;
      int face;
    };
    std::vector<FaceOf> faces;
    for (const std::size_t p : which)
      for (int f = 1; f <= products_[p].faces.Extent(); ++f) faces.push_back({p, f});
    std::vector<Refined> measured(faces.size());
    // A range for each face, made here and used up on whichever thread measures it.
    Message_ProgressScope scope(progress, nullptr, static_cast<double>(faces.size()));
    std::vector<Message_ProgressRange> done;
    done.reserve(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) done.push_back(scope.Next());
    OSD_Parallel::For(
        0, static_cast<int>(faces.size()),
        [&](int i) {
          const TopoDS_Face& face = TopoDS::Face(products_[faces[i].product].faces(faces[i].face));
          TopLoc_Location location;
          const Handle(Poly_Triangulation)& triangulation =
              BRep_Tool::Triangulation(face, location);
          if (triangulation.IsNull()) return done[i].Close();
          // A face found beyond the tolerance is measured again as it is refined.
          measured[i].deviation = TriangulationDeviation(
              face, *triangulation, {request_.tolerance, request_.parallel, true});
          if (measured[i].deviation > request_.tolerance)
            measured[i] = RefineFace(face, triangulation, request_.tolerance);
          done[i].Close();
        },
        !request_.parallel);
    for (const std::size_t p : which) {
      result_[p].deviation = 0.0, alongEdges_[p] = 0.0;
      result_[p].misses.clear();
    }
    for (std::size_t i = 0; i < faces.size(); ++i) {
      MeshedProduct& product = result_[faces[i].product];
      product.deviation = std::max(product.deviation, measured[i].deviation);
      if (measured[i].deviation > request_.tolerance)
        product.misses.push_back({faces[i].face, measured[i].deviation});
      double& along = alongEdges_[faces[i].product];
      along = std::max(along, measured[i].alongEdges);
    }
  }

  void Finish(const Message_ProgressRange& progress) {
    Message_ProgressScope scope(progress, nullptr, static_cast<double>(products_.size()));
    std::vector<Message_ProgressRange> done;
    done.reserve(products_.size());
    for (std::size_t p = 0; p < products_.size(); ++p) done.push_back(scope.Next());
    OSD_Parallel::For(
        0, static_cast<int>(products_.size()),
        [&](int p) {
          WeldResult welded = WeldFaces(products_[p].faces);
          result_[p].mesh = std::move(welded.mesh);
          result_[p].facesWithoutTriangles = welded.facesWithoutTriangles;
          if (request_.maxEdge) SplitLongEdges(result_[p].mesh, *request_.maxEdge);
          done[p].Close();
        },
        !request_.parallel);
  }

  const std::vector<CadProduct>& products_;
  const TessellationRequest& request_;
  std::vector<MeshedProduct> result_;
  std::vector<double> deflection_;
  std::vector<double> alongEdges_;  // of each product: what only finer edges mend
};

}  // namespace

std::vector<MeshedProduct> MeshProducts(const std::vector<CadProduct>& products,
                                        const TessellationRequest& request,
                                        const Message_ProgressRange& progress) {
  return Mesher(products, request).Run(progress);
}

}  // namespace Mivo::Translate
