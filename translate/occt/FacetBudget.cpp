// SPDX-License-Identifier: MIT
#include "translate/occt/FacetBudget.h"

#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mivo::Translate {

namespace {

// A step of length h along a line of curvature k lies k h^2 / 8 off it and turns by k h. The
// mesher's grid is finer than that, and on free-form surfaces (B-spline, Bezier, offset, swept)
// much finer, with the refinement adding some: these factors were measured on spheres, cylinders
// and tori, and on B-spline models from a few hundred to a few hundred thousand facets.
constexpr double kSagitta = 8.0;
constexpr double kIrregularity = 2.0, kFreeFormIrregularity = 24.0;
constexpr int kLeastPerFace = 2;
// Samples along each parameter: more on B-spline surfaces, by their poles.
constexpr int kSamples = 8, kMostSamples = 2048;

int SamplesAlong(int poles) {
  return std::clamp(2 * poles, kSamples, kMostSamples);
}

}  // namespace

FacetEstimate::FacetEstimate(const CadLeafParts& parts, double normalToleranceDegrees,
                             std::optional<double> maxEdge)
    : angle_(normalToleranceDegrees > 0.0 ? normalToleranceDegrees * M_PI / 180.0 : 0.0),
      maxEdge_(maxEdge) {
  std::vector<double> shown(parts.products.size(), 0.0);
  for (const CadLeaf& leaf : parts.leaves) shown[leaf.product] += 1.0;
  for (std::size_t p = 0; p < parts.products.size(); ++p) {
    if (shown[p] == 0.0) continue;
    const TopTools_IndexedMapOfShape& faces = parts.products[p].faces;
    leastFacets_ += shown[p] * kLeastPerFace * faces.Extent();
    for (int f = 1; f <= faces.Extent(); ++f) {
      const TopoDS_Face& face = TopoDS::Face(faces(f));
      TopLoc_Location location;
      const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
      if (surface.IsNull()) continue;
      const GeomAdaptor_Surface adaptor(surface);
      const GeomAbs_SurfaceType type = adaptor.GetType();
      if (type == GeomAbs_Plane && !maxEdge_) continue;
      Face sampled;
      sampled.nu = sampled.nv = kSamples;
      const bool analytic = type == GeomAbs_Plane || type == GeomAbs_Cylinder ||
                            type == GeomAbs_Cone || type == GeomAbs_Sphere || type == GeomAbs_Torus;
      if (type == GeomAbs_BSplineSurface || type == GeomAbs_BezierSurface)
        sampled.nu = SamplesAlong(adaptor.NbUPoles()),
        sampled.nv = SamplesAlong(adaptor.NbVPoles());
      double u0, u1, v0, v1;
      BRepTools::UVBounds(face, u0, u1, v0, v1);
      if (!(u1 > u0 && v1 > v0)) continue;
      const double du = (u1 - u0) / sampled.nu, dv = (v1 - v0) / sampled.nv;
      // The grid covers the face's parameter box; the mesher keeps the part inside the face.
      BRepTopAdaptor_FClass2d inside(face, 0.0);
      int in = 0;
      sampled.alongU.resize(static_cast<std::size_t>(sampled.nu) * sampled.nv);
      sampled.alongV.resize(sampled.alongU.size());
      for (int j = 0; j < sampled.nv; ++j)
        for (int i = 0; i < sampled.nu; ++i) {
          const double u = u0 + (i + 0.5) * du, v = v0 + (j + 0.5) * dv;
          gp_Pnt point;
          gp_Vec su, sv, suu, svv, suv;
          adaptor.D2(u, v, point, su, sv, suu, svv, suv);
          const gp_Vec normal = su.Crossed(sv);
          const double n = normal.Magnitude();
          Step& alongU = sampled.alongU[static_cast<std::size_t>(j) * sampled.nu + i];
          Step& alongV = sampled.alongV[static_cast<std::size_t>(i) * sampled.nv + j];
          alongU = {su.Magnitude() * du, 0.0};
          alongV = {sv.Magnitude() * dv, 0.0};
          // The normal curvature along each parameter: (S'' . N) / |S'|^2.
          if (n > 0.0 && su.SquareMagnitude() > 0.0 && sv.SquareMagnitude() > 0.0) {
            alongU.curvature = std::abs(suu.Dot(normal)) / n / su.SquareMagnitude();
            alongV.curvature = std::abs(svv.Dot(normal)) / n / sv.SquareMagnitude();
          }
          for (Step* step : {&alongU, &alongV})
            if (!std::isfinite(step->length) || !std::isfinite(step->curvature)) *step = {0, 0};
          if (inside.Perform(gp_Pnt2d(u, v), false) != TopAbs_OUT) ++in;
        }
      // A face that the classification leaves empty is taken whole.
      const double share = in > 0 ? static_cast<double>(in) / (sampled.nu * sampled.nv) : 1.0;
      sampled.weight = shown[p] * share * (analytic ? kIrregularity : kFreeFormIrregularity);
      faces_.push_back(std::move(sampled));
    }
  }
}

double FacetEstimate::Steps(const Step& step, double tolerance) const {
  double n = maxEdge_ ? step.length / *maxEdge_ : 0.0;
  if (step.curvature > 0.0) {
    n = std::max(n, step.length * std::sqrt(step.curvature / (kSagitta * tolerance)));
    if (angle_ > 0.0) n = std::max(n, step.length * step.curvature / angle_);
  }
  return n;
}

double FacetEstimate::At(double tolerance) const {
  double facets = leastFacets_;
  for (const Face& face : faces_) {
    // As many steps along each parameter as its most demanding line asks for.
    const auto most = [&](const std::vector<Step>& steps, int lines, int along) {
      double largest = 1.0;
      for (int line = 0; line < lines; ++line) {
        double sum = 0.0;
        for (int k = 0; k < along; ++k)
          sum += Steps(steps[static_cast<std::size_t>(line) * along + k], tolerance);
        largest = std::max(largest, sum);
      }
      return largest;
    };
    facets += 2.0 * face.weight * most(face.alongU, face.nv, face.nu) *
              most(face.alongV, face.nu, face.nv);
  }
  return facets;
}

double FacetEstimate::Floor() const {
  return At(std::numeric_limits<double>::infinity());
}

std::optional<double> FacetEstimate::SmallestTolerance(double budget) const {
  if (Floor() > budget) return std::nullopt;
  // At falls as the tolerance grows: bracket the budget, then halve the bracket.
  double fits = 1.0, over = 1.0;
  while (At(fits) > budget) fits *= 2.0;
  while (At(over) <= budget && over > 1e-300) over /= 2.0;
  for (int i = 0; i < 60; ++i) {
    const double middle = std::sqrt(fits * over);
    (At(middle) > budget ? over : fits) = middle;
  }
  return fits;
}

}  // namespace Mivo::Translate
