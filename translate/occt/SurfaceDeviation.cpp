// SPDX-License-Identifier: MIT
#include "translate/occt/SurfaceDeviation.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <OSD_Parallel.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace Mivo::Translate {

namespace {

using Corners = std::array<gp_XYZ, 3>;

double SegmentDistance(const gp_XYZ& p, const gp_XYZ& a, const gp_XYZ& b) {
  const gp_XYZ ab = b - a;
  const double length2 = ab.SquareModulus();
  const double t = length2 > 0.0 ? std::clamp((p - a).Dot(ab) / length2, 0.0, 1.0) : 0.0;
  return (a + ab * t - p).Modulus();
}

// The distance from p to the nearest point of the triangle.
double TriangleDistance(const gp_XYZ& p, const Corners& c) {
  const gp_XYZ normal = (c[1] - c[0]).Crossed(c[2] - c[0]);
  const double area2 = normal.SquareModulus();
  if (area2 > 0.0) {
    // Inside when p's foot on the plane lies on the inner side of every edge.
    bool inside = true;
    for (int i = 0; i < 3 && inside; ++i)
      inside = (c[(i + 1) % 3] - c[i]).Crossed(p - c[i]).Dot(normal) >= 0.0;
    if (inside) return std::abs((p - c[0]).Dot(normal)) / std::sqrt(area2);
  }
  return std::min({SegmentDistance(p, c[0], c[1]), SegmentDistance(p, c[1], c[2]),
                   SegmentDistance(p, c[2], c[0])});
}

// A triangle against a surface that is the set of points at distance radius from a convex
// centre set (a point for a sphere, a line for a cylinder): the distance to the centre set is
// convex over the triangle, so its smallest value is at the nearest point and its largest at a
// corner.
double RoundDeviation(double radius, double nearest, double farthestCorner) {
  return std::max(radius - nearest, farthestCorner - radius);
}

// For a cylinder, distances to the axis are distances in the plane across it.
gp_XYZ Across(const gp_Ax3& frame, const gp_XYZ& p) {
  const gp_XYZ d = p - frame.Location().XYZ();
  return gp_XYZ(d.Dot(frame.XDirection().XYZ()), d.Dot(frame.YDirection().XYZ()), 0.0);
}

// The points that every sampled triangle is measured at, by their barycentric weights: the
// middles of its sides first, then its centroid and the points halfway from it to each corner.
constexpr double kWeights[7][3] = {{0.5, 0.5, 0.0},
                                   {0.0, 0.5, 0.5},
                                   {0.5, 0.0, 0.5},
                                   {1.0 / 3, 1.0 / 3, 1.0 / 3},
                                   {2.0 / 3, 1.0 / 6, 1.0 / 6},
                                   {1.0 / 6, 2.0 / 3, 1.0 / 6},
                                   {1.0 / 6, 1.0 / 6, 2.0 / 3}};

// How densely a triangle is sampled. Where the surface is close to quadratic across the
// triangle, the triangle's distance from it is a quadratic in the barycentric weights that
// vanishes at the corners: at each side's middle it is the side's sagitta, and nowhere larger
// than 4/3 of the largest sagitta (e below). Such a bump, sampled on a barycentric grid of order
// n, is missed by at most e / n^2; an order of sqrt(e / (kMiss * tolerance)) keeps the miss
// within kMiss of the tolerance. Triangles whose order is at most kLeastOrder keep the seven
// points above, which find a quadratic's largest value where it lies at a side's middle or at the
// centroid; no triangle is sampled at more than those and a grid of kMostOrder (88 points).
constexpr double kMiss = 0.1;
constexpr int kLeastOrder = 3;
constexpr int kMostOrder = 12;

int SamplingOrder(double sagitta, double tolerance) {
  const double e = 4.0 / 3.0 * sagitta;
  if (!(tolerance > 0.0)) return kMostOrder;
  const double order = std::ceil(std::sqrt(e / (kMiss * tolerance)));
  return order < kMostOrder ? static_cast<int>(order) : kMostOrder;  // NaN too
}

// A face of more triangles than this is measured in chunks of this many, on several threads.
constexpr int kChunk = 4096;

void RaiseTo(std::atomic<double>& largest, double value) {
  double seen = largest.load(std::memory_order_relaxed);
  while (value > seen && !largest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

SurfaceDistance::SurfaceDistance(const TopoDS_Face& face, double tolerance)
    : tolerance_(tolerance) {
  TopLoc_Location surfaceLocation, meshLocation;
  surface_ = BRep_Tool::Surface(face, surfaceLocation);
  BRep_Tool::Triangulation(face, meshLocation);
  if (surface_.IsNull()) return;
  // Nodes are taken into the surface's own coordinates.
  toSurface_ = (surfaceLocation.Inverted() * meshLocation).Transformation();
  fromSurface_ = toSurface_.Inverted();
  moved_ = toSurface_.Form() != gp_Identity;
  adaptor_.Load(surface_);
  type_ = adaptor_.GetType();
  switch (type_) {
    case GeomAbs_Plane:
      frame_ = adaptor_.Plane().Position();
      break;
    case GeomAbs_Sphere:
      frame_ = adaptor_.Sphere().Position();
      radius_ = adaptor_.Sphere().Radius();
      break;
    case GeomAbs_Cylinder:
      frame_ = adaptor_.Cylinder().Position();
      radius_ = adaptor_.Cylinder().Radius();
      break;
    case GeomAbs_Cone:
      frame_ = adaptor_.Cone().Position();
      radius_ = adaptor_.Cone().RefRadius();
      cos_ = std::cos(adaptor_.Cone().SemiAngle());
      sin_ = std::sin(adaptor_.Cone().SemiAngle());
      break;
    case GeomAbs_Torus:
      frame_ = adaptor_.Torus().Position();
      majorRadius_ = adaptor_.Torus().MajorRadius();
      radius_ = adaptor_.Torus().MinorRadius();
      break;
    default:
      type_ = GeomAbs_OtherSurface;
  }
}

gp_XYZ SurfaceDistance::ToSurface(const gp_Pnt& p) const {
  gp_XYZ xyz = p.XYZ();
  if (moved_) toSurface_.Transforms(xyz);
  return xyz;
}

gp_Pnt SurfaceDistance::At(const gp_Pnt2d& uv) const {
  gp_Pnt p = surface_->Value(uv.X(), uv.Y());
  if (moved_) p.Transform(fromSurface_);
  return p;
}

double SurfaceDistance::Bound(const gp_Pnt& p, const gp_Pnt2d& uv) const {
  return BoundAt(ToSurface(p), uv);
}

double SurfaceDistance::BoundAt(const gp_XYZ& p, const gp_Pnt2d& uv) const {
  return (adaptor_.Value(uv.X(), uv.Y()).XYZ() - p).Modulus();
}

// Both surfaces are surfaces of revolution: a point's nearest points lie in its half-plane
// through the axis, where a torus is a circle of the minor radius about a point at the major
// radius, and a cone is its generating line and that line's mirror image across the axis (the
// other nappe, beyond the apex).
std::optional<double> SurfaceDistance::ClosedForm(const gp_XYZ& p) const {
  if (type_ != GeomAbs_Cone && type_ != GeomAbs_Torus) return std::nullopt;
  const gp_XYZ d = p - frame_.Location().XYZ();
  const double x = d.Dot(frame_.XDirection().XYZ()), y = d.Dot(frame_.YDirection().XYZ());
  const double z = d.Dot(frame_.Direction().XYZ()), rho = std::hypot(x, y);
  if (type_ == GeomAbs_Torus)
    return std::min(std::abs(std::hypot(rho - majorRadius_, z) - radius_),
                    std::abs(std::hypot(rho + majorRadius_, z) - radius_));
  // The line of points at radius R + v sin(a) and height v cos(a), and its mirror image.
  return std::min(std::abs((rho - radius_) * cos_ - z * sin_),
                  std::abs((rho + radius_) * cos_ + z * sin_));
}

double SurfaceDistance::Point(const gp_Pnt& point, const gp_Pnt2d* uv, double floor) {
  const gp_XYZ p = ToSurface(point);
  switch (type_) {
    case GeomAbs_Plane:
      return std::abs((p - frame_.Location().XYZ()).Dot(frame_.Direction().XYZ()));
    case GeomAbs_Sphere:
      return std::abs((p - frame_.Location().XYZ()).Modulus() - radius_);
    case GeomAbs_Cylinder:
      return std::abs(Across(frame_, p).Modulus() - radius_);
    default:
      break;
  }
  if (const std::optional<double> exact = ClosedForm(p)) return *exact;
  if (!uv) return Projected(p, nullptr);
  const double bound = BoundAt(p, *uv);
  return bound <= floor ? bound : std::min(bound, Projected(p, uv));
}

double SurfaceDistance::Projected(const gp_XYZ& p, const gp_Pnt2d* uv) {
  if (uv)
    if (const std::optional<double> distance = FootDistance(p, *uv)) return *distance;
  if (projector_.IsNull()) projector_ = new ShapeAnalysis_Surface(surface_);
  const gp_Pnt onSurface = gp_Pnt(p);
  const gp_Pnt2d projected =
      uv ? projector_->NextValueOfUV(*uv, onSurface, 1e-9) : projector_->ValueOfUV(onSurface, 1e-9);
  return surface_->Value(projected.X(), projected.Y()).Distance(onSurface);
}

// Gauss-Newton on the squared distance: the guess is close, from the triangle's own parameters,
// and the distance small against the surface's curvature, so a few steps settle it.
std::optional<double> SurfaceDistance::FootDistance(const gp_XYZ& p, gp_Pnt2d uv) {
  constexpr int kSteps = 8;
  gp_Pnt s;
  gp_Vec su, sv;
  for (int step = 0; step < kSteps; ++step) {
    adaptor_.D1(uv.X(), uv.Y(), s, su, sv);
    const gp_XYZ r = s.XYZ() - p;
    const double a = su.Dot(su), b = su.Dot(sv), c = sv.Dot(sv);
    const double gu = su.XYZ().Dot(r), gv = sv.XYZ().Dot(r);
    const double det = a * c - b * b;
    if (!(det > 1e-24 * a * c)) return std::nullopt;
    const double du = (b * gv - c * gu) / det, dv = (b * gu - a * gv) / det;
    uv.SetCoord(uv.X() + du, uv.Y() + dv);
    const double moved = (su * du + sv * dv).Magnitude();
    if (moved <= 1e-3 * r.Modulus() + 1e-12)
      return (adaptor_.Value(uv.X(), uv.Y()).XYZ() - p).Modulus();
  }
  return std::nullopt;
}

double SurfaceDistance::Triangle(const gp_Pnt (&corners)[3], const gp_Pnt2d (*uv)[3],
                                 double floor) {
  const gp_XYZ c[3] = {ToSurface(corners[0]), ToSurface(corners[1]), ToSurface(corners[2])};
  const gp_XYZ centre = frame_.Location().XYZ();
  double farthest = 0.0;
  switch (type_) {
    case GeomAbs_Plane: {
      // A linear distance is largest at a corner.
      const gp_XYZ normal = frame_.Direction().XYZ();
      for (const gp_XYZ& corner : c)
        farthest = std::max(farthest, std::abs((corner - centre).Dot(normal)));
      return farthest;
    }
    case GeomAbs_Sphere:
      for (const gp_XYZ& corner : c) farthest = std::max(farthest, (corner - centre).Modulus());
      return RoundDeviation(radius_, TriangleDistance(centre, {c[0], c[1], c[2]}), farthest);
    case GeomAbs_Cylinder: {
      const Corners across{Across(frame_, c[0]), Across(frame_, c[1]), Across(frame_, c[2])};
      for (const gp_XYZ& corner : across) farthest = std::max(farthest, corner.Modulus());
      return RoundDeviation(radius_, TriangleDistance(gp_XYZ(0, 0, 0), across), farthest);
    }
    default:
      return SampledTriangle(c, uv, floor);
  }
}

SurfaceDistance::Sample SurfaceDistance::MakeSample(const gp_XYZ (&c)[3], const gp_Pnt2d (*uv)[3],
                                                    const std::array<double, 3>& w) {
  Sample sample;
  sample.w = w;
  sample.p = c[0] * w[0] + c[1] * w[1] + c[2] * w[2];
  if (uv) sample.uv.SetXY((*uv)[0].XY() * w[0] + (*uv)[1].XY() * w[1] + (*uv)[2].XY() * w[2]);
  if (const std::optional<double> exact = ClosedForm(sample.p))
    sample.bound = *exact;
  else if (uv)
    sample.bound = BoundAt(sample.p, sample.uv);
  else
    sample.bound = Projected(sample.p, nullptr);
  return sample;
}

double SurfaceDistance::Exact(const Sample& sample, bool exactBounds) {
  return exactBounds ? sample.bound : std::min(sample.bound, Projected(sample.p, &sample.uv));
}

// On cones and tori, and where the triangle's parameters are not known, each sample's bound is
// its exact distance; on free-form surfaces samples are projected, largest bound first, only
// while a bound could raise the largest distance found. A triangle whose samples come near the
// tolerance, and not beyond it, is searched further from its farthest sample (the distance along a
// side of a long facet, over a surface whose curvature changes, may peak well off the side's
// middle): steps to the six neighbouring points of a barycentric lattice, halved when none is
// farther. So the triangle's measure depends on the triangle alone, and is sampled, not exact, on
// these surfaces; the floor decides only how much of it is computed.
double SurfaceDistance::SampledTriangle(const gp_XYZ (&c)[3], const gp_Pnt2d (*uv)[3],
                                        double floor) {
  samples_.clear();
  for (const auto& w : kWeights) samples_.push_back(MakeSample(c, uv, {w[0], w[1], w[2]}));
  const double sagitta = std::max({samples_[0].bound, samples_[1].bound, samples_[2].bound});
  const int order = SamplingOrder(sagitta, tolerance_);
  if (order > kLeastOrder)
    for (int i = 0; i <= order; ++i)
      for (int j = 0; i + j <= order; ++j) {
        const int k = order - i - j;
        // Not the corners, nor the sides' middles, measured already.
        if (i == order || j == order || k == order) continue;
        if (2 * std::max({i, j, k}) == order && std::min({i, j, k}) == 0) continue;
        samples_.push_back(
            MakeSample(c, uv,
                       {static_cast<double>(i) / order, static_cast<double>(j) / order,
                        static_cast<double>(k) / order}));
      }
  const bool exactBounds = !uv || type_ != GeomAbs_OtherSurface;
  std::sort(samples_.begin(), samples_.end(),
            [](const Sample& a, const Sample& b) { return a.bound > b.bound; });
  // Not where each step would need a search of the whole surface.
  const bool search =
      (uv || type_ != GeomAbs_OtherSurface) && samples_.front().bound > (1.0 - kMiss) * tolerance_;
  if (search) floor = 0.0;
  double deviation = 0.0;
  std::size_t farthest = 0;
  for (std::size_t s = 0; s < samples_.size(); ++s) {
    if (samples_[s].bound <= std::max(floor, deviation)) {
      if (!search) return std::max(deviation, samples_[s].bound);
      break;
    }
    const double distance = Exact(samples_[s], exactBounds);
    if (distance > deviation) deviation = distance, farthest = s;
  }
  // Beyond the tolerance a triangle is split, or its face named, whatever more a search finds.
  if (!search || deviation > tolerance_) return deviation;
  constexpr int kDirections[6][3] = {{1, -1, 0}, {-1, 1, 0}, {1, 0, -1},
                                     {-1, 0, 1}, {0, 1, -1}, {0, -1, 1}};
  constexpr int kSteps = 8;
  std::array<double, 3> at = samples_[farthest].w;
  double step = 0.5 / std::max(order, 2 * kLeastOrder);
  for (int round = 0; round < kSteps; ++round) {
    bool moved = false;
    for (const auto& d : kDirections) {
      const std::array<double, 3> w = {at[0] + step * d[0], at[1] + step * d[1],
                                       at[2] + step * d[2]};
      if (w[0] < 0.0 || w[1] < 0.0 || w[2] < 0.0) continue;
      const Sample next = MakeSample(c, uv, w);
      if (next.bound <= deviation) continue;
      const double distance = Exact(next, exactBounds);
      if (distance > deviation) deviation = distance, at = w, moved = true;
    }
    if (!moved) step *= 0.5;
  }
  return deviation;
}

double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation,
                              const DeviationRequest& request) {
  const SurfaceDistance surface(face, request.tolerance);
  if (!surface.HasSurface()) return 0.0;
  const bool hasUV = triangulation.HasUVNodes();
  // Corners, for surfaces that Triangle samples inside only, then triangles, a chunk each.
  const int nodes = surface.ExactForTriangles() ? 0 : triangulation.NbNodes();
  const int triangles = triangulation.NbTriangles();
  const int nodeChunks = (nodes + kChunk - 1) / kChunk, chunks = (triangles + kChunk - 1) / kChunk;
  // The largest distance found so far, on any thread: each measure needs to be exact only above
  // it, and the largest of them is then exact whatever the order they come in.
  std::atomic<double> largest{0.0};
  const auto beyond = [&] {
    return request.untilBeyond && largest.load(std::memory_order_relaxed) > request.tolerance;
  };
  OSD_Parallel::For(
      0, nodeChunks + chunks,
      [&](int chunk) {
        SurfaceDistance distance(face, request.tolerance);
        if (chunk < nodeChunks) {
          for (int n = chunk * kChunk + 1; n <= std::min(nodes, (chunk + 1) * kChunk); ++n) {
            if (beyond()) return;
            const gp_Pnt2d uv = hasUV ? triangulation.UVNode(n) : gp_Pnt2d();
            RaiseTo(largest, distance.Point(triangulation.Node(n), hasUV ? &uv : nullptr,
                                            largest.load(std::memory_order_relaxed)));
          }
          return;
        }
        const int first = (chunk - nodeChunks) * kChunk + 1;
        for (int t = first; t <= std::min(triangles, first + kChunk - 1); ++t) {
          if (beyond()) return;
          int n[3];
          triangulation.Triangle(t).Get(n[0], n[1], n[2]);
          const gp_Pnt corners[3] = {triangulation.Node(n[0]), triangulation.Node(n[1]),
                                     triangulation.Node(n[2])};
          gp_Pnt2d uv[3];
          if (hasUV)
            for (int i = 0; i < 3; ++i) uv[i] = triangulation.UVNode(n[i]);
          RaiseTo(largest, distance.Triangle(corners, hasUV ? &uv : nullptr,
                                             largest.load(std::memory_order_relaxed)));
        }
      },
      !request.parallel || nodeChunks + chunks < 2);
  return largest.load();
}

double EdgesOffSurface(const TopoDS_Face& face) {
  constexpr int kSamples = 24;
  double farthest = 0.0;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) continue;
    try {
      const BRepAdaptor_Curve own(edge), onFace(edge, face);
      const double first = own.FirstParameter(), last = own.LastParameter();
      for (int i = 0; i <= kSamples; ++i) {
        const double t = first + (last - first) * i / kSamples;
        farthest = std::max(farthest, own.Value(t).Distance(onFace.Value(t)));
      }
    } catch (const Standard_Failure&) {
      // An edge without a curve on this face says nothing of how far it lies.
    }
  }
  return farthest;
}

}  // namespace Mivo::Translate
