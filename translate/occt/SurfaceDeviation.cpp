#include "translate/occt/SurfaceDeviation.h"

#include <BRep_Tool.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>

#include <algorithm>
#include <array>
#include <cmath>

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

class Measure {
 public:
  Measure(const TopoDS_Face& face, const Poly_Triangulation& triangulation)
      : triangulation_(triangulation) {
    TopLoc_Location surfaceLocation, meshLocation;
    surface_ = BRep_Tool::Surface(face, surfaceLocation);
    BRep_Tool::Triangulation(face, meshLocation);
    // Nodes are taken into the surface's own coordinates.
    toSurface_ = (surfaceLocation.Inverted() * meshLocation).Transformation();
    moved_ = toSurface_.Form() != gp_Identity;
  }

  double Run() {
    if (surface_.IsNull()) return 0.0;
    GeomAdaptor_Surface adaptor(surface_);
    switch (adaptor.GetType()) {
      case GeomAbs_Plane:
        return Planar(adaptor.Plane());
      case GeomAbs_Sphere:
        return Spherical(adaptor.Sphere());
      case GeomAbs_Cylinder:
        return Cylindrical(adaptor.Cylinder());
      default:
        return Sampled();
    }
  }

 private:
  gp_XYZ Node(int index) const {
    gp_XYZ p = triangulation_.Node(index).XYZ();
    if (moved_) toSurface_.Transforms(p);
    return p;
  }

  template <class PerTriangle>
  double OverTriangles(PerTriangle measure) const {
    double deviation = 0.0;
    for (int t = 1; t <= triangulation_.NbTriangles(); ++t) {
      int n[3];
      triangulation_.Triangle(t).Get(n[0], n[1], n[2]);
      deviation = std::max(deviation, measure(n));
    }
    return deviation;
  }

  // A linear distance is largest at a corner.
  double Planar(const gp_Pln& plane) const {
    double deviation = 0.0;
    for (int i = 1; i <= triangulation_.NbNodes(); ++i)
      deviation = std::max(deviation, plane.Distance(gp_Pnt(Node(i))));
    return deviation;
  }

  double Spherical(const gp_Sphere& sphere) const {
    const gp_XYZ centre = sphere.Location().XYZ();
    return OverTriangles([&](const int n[3]) {
      const Corners c{Node(n[0]), Node(n[1]), Node(n[2])};
      double farthest = 0.0;
      for (const gp_XYZ& corner : c) farthest = std::max(farthest, (corner - centre).Modulus());
      return RoundDeviation(sphere.Radius(), TriangleDistance(centre, c), farthest);
    });
  }

  // Distances to the axis are distances in the plane across it.
  double Cylindrical(const gp_Cylinder& cylinder) const {
    const gp_Ax3& frame = cylinder.Position();
    const gp_XYZ origin = frame.Location().XYZ();
    const gp_XYZ x = frame.XDirection().XYZ(), y = frame.YDirection().XYZ();
    return OverTriangles([&](const int n[3]) {
      Corners c;
      double farthest = 0.0;
      for (int i = 0; i < 3; ++i) {
        const gp_XYZ d = Node(n[i]) - origin;
        c[i] = gp_XYZ(d.Dot(x), d.Dot(y), 0.0);
        farthest = std::max(farthest, c[i].Modulus());
      }
      return RoundDeviation(cylinder.Radius(), TriangleDistance(gp_XYZ(0, 0, 0), c), farthest);
    });
  }

  double Sampled() const {
    static constexpr double kWeights[7][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3},
                                              {0.5, 0.5, 0.0},
                                              {0.0, 0.5, 0.5},
                                              {0.5, 0.0, 0.5},
                                              {2.0 / 3, 1.0 / 6, 1.0 / 6},
                                              {1.0 / 6, 2.0 / 3, 1.0 / 6},
                                              {1.0 / 6, 1.0 / 6, 2.0 / 3}};
    Handle(ShapeAnalysis_Surface) projector = new ShapeAnalysis_Surface(surface_);
    const bool hasUV = triangulation_.HasUVNodes();
    return OverTriangles([&](const int n[3]) {
      double deviation = 0.0;
      for (const auto& w : kWeights) {
        gp_XYZ p(0, 0, 0);
        gp_XY uv(0, 0);
        for (int i = 0; i < 3; ++i) {
          p += Node(n[i]) * w[i];
          if (hasUV) uv += triangulation_.UVNode(n[i]).XY() * w[i];
        }
        const gp_Pnt point(p);
        const gp_Pnt2d onSurface = hasUV ? projector->NextValueOfUV(gp_Pnt2d(uv), point, 1e-9)
                                         : projector->ValueOfUV(point, 1e-9);
        deviation =
            std::max(deviation, surface_->Value(onSurface.X(), onSurface.Y()).Distance(point));
      }
      return deviation;
    });
  }

  const Poly_Triangulation& triangulation_;
  Handle(Geom_Surface) surface_;
  gp_Trsf toSurface_;
  bool moved_ = false;
};

}  // namespace

double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation) {
  return Measure(face, triangulation).Run();
}

}  // namespace Mivo::Translate
