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
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>

#include <algorithm>
#include <array>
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

constexpr double kWeights[7][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3},
                                   {0.5, 0.5, 0.0},
                                   {0.0, 0.5, 0.5},
                                   {0.5, 0.0, 0.5},
                                   {2.0 / 3, 1.0 / 6, 1.0 / 6},
                                   {1.0 / 6, 2.0 / 3, 1.0 / 6},
                                   {1.0 / 6, 1.0 / 6, 2.0 / 3}};

// A face of more triangles than this is measured in chunks of this many, on several threads.
constexpr int kChunk = 4096;

}  // namespace

SurfaceDistance::SurfaceDistance(const TopoDS_Face& face) {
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

double SurfaceDistance::Point(const gp_Pnt& point, const gp_Pnt2d* uv) {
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

double SurfaceDistance::Triangle(const gp_Pnt (&corners)[3], const gp_Pnt2d (*uv)[3]) {
  const Corners c{ToSurface(corners[0]), ToSurface(corners[1]), ToSurface(corners[2])};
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
      return RoundDeviation(radius_, TriangleDistance(centre, c), farthest);
    case GeomAbs_Cylinder: {
      const Corners across{Across(frame_, c[0]), Across(frame_, c[1]), Across(frame_, c[2])};
      for (const gp_XYZ& corner : across) farthest = std::max(farthest, corner.Modulus());
      return RoundDeviation(radius_, TriangleDistance(gp_XYZ(0, 0, 0), across), farthest);
    }
    default:
      break;
  }
  double deviation = 0.0;
  for (const auto& w : kWeights) {
    const gp_Pnt p(corners[0].XYZ() * w[0] + corners[1].XYZ() * w[1] + corners[2].XYZ() * w[2]);
    gp_Pnt2d at;
    if (uv) at.SetXY((*uv)[0].XY() * w[0] + (*uv)[1].XY() * w[1] + (*uv)[2].XY() * w[2]);
    deviation = std::max(deviation, Point(p, uv ? &at : nullptr));
  }
  return deviation;
}

double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation,
                              bool parallel) {
  const SurfaceDistance surface(face);
  if (!surface.HasSurface()) return 0.0;
  const bool hasUV = triangulation.HasUVNodes();
  // Corners, for surfaces that Triangle samples inside only, then triangles, a chunk each.
  const int nodes = surface.ExactForTriangles() ? 0 : triangulation.NbNodes();
  const int triangles = triangulation.NbTriangles();
  const int nodeChunks = (nodes + kChunk - 1) / kChunk, chunks = (triangles + kChunk - 1) / kChunk;
  std::vector<double> largest(static_cast<std::size_t>(nodeChunks + chunks), 0.0);
  OSD_Parallel::For(
      0, nodeChunks + chunks,
      [&](int chunk) {
        SurfaceDistance distance(face);
        double& deviation = largest[chunk];
        if (chunk < nodeChunks) {
          for (int n = chunk * kChunk + 1; n <= std::min(nodes, (chunk + 1) * kChunk); ++n) {
            const gp_Pnt2d uv = hasUV ? triangulation.UVNode(n) : gp_Pnt2d();
            deviation =
                std::max(deviation, distance.Point(triangulation.Node(n), hasUV ? &uv : nullptr));
          }
          return;
        }
        const int first = (chunk - nodeChunks) * kChunk + 1;
        for (int t = first; t <= std::min(triangles, first + kChunk - 1); ++t) {
          int n[3];
          triangulation.Triangle(t).Get(n[0], n[1], n[2]);
          const gp_Pnt corners[3] = {triangulation.Node(n[0]), triangulation.Node(n[1]),
                                     triangulation.Node(n[2])};
          gp_Pnt2d uv[3];
          if (hasUV)
            for (int i = 0; i < 3; ++i) uv[i] = triangulation.UVNode(n[i]);
          deviation = std::max(deviation, distance.Triangle(corners, hasUV ? &uv : nullptr));
        }
      },
      !parallel || nodeChunks + chunks < 2);
  return largest.empty() ? 0.0 : *std::max_element(largest.begin(), largest.end());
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
