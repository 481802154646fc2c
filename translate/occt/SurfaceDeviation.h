// SPDX-License-Identifier: MIT
#pragma once

#include <GeomAbs_SurfaceType.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopoDS_Face.hxx>

#include <array>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>
#include <optional>
#include <vector>

namespace Mivo::Translate {

// How far points and triangles of a face's triangulation lie from the face's surface, in the
// triangulation's coordinates. Exact for planes, spheres and cylinders (for a triangle: the
// point nearest to, or farthest from, the plane, centre or axis). On other surfaces Triangle
// samples points inside each triangle, the more the more its surface curves against the
// tolerance, and its corners are to be measured as points: on cones and tori each point by a
// closed form, on free-form surfaces by the bound below, projected onto the surface only where
// that bound could matter.
//
// A floor says what need not be known exactly: a measure is exact where it is above the floor,
// and no smaller than the exact one, nor above the floor, where it is not. With a floor of 0
// every measure is exact; with the largest distance found so far, the largest stays exact.
// Not for use from two threads at once.
class SurfaceDistance {
 public:
  // tolerance: what the sampling's density is chosen for.
  SurfaceDistance(const TopoDS_Face& face, double tolerance);

  bool HasSurface() const { return !surface_.IsNull(); }
  // Whether Triangle measures corners too, and exactly.
  bool ExactForTriangles() const {
    return type_ == GeomAbs_Plane || type_ == GeomAbs_Sphere || type_ == GeomAbs_Cylinder;
  }
  // uv: the corners' parameters on the surface, where known.
  double Triangle(const gp_Pnt (&corners)[3], const gp_Pnt2d (*uv)[3], double floor = 0.0);
  double Point(const gp_Pnt& p, const gp_Pnt2d* uv, double floor = 0.0);
  // The surface's point at uv.
  gp_Pnt At(const gp_Pnt2d& uv) const;
  // The distance from p to the surface's point at uv (in the triangulation's coordinates): never
  // smaller than p's distance from the surface, and found without projecting.
  double Bound(const gp_Pnt& p, const gp_Pnt2d& uv) const;

 private:
  struct Sample {
    std::array<double, 3> w;  // barycentric, in the triangle
    double bound;             // exact where the surface has a closed form
    gp_XYZ p;                 // in the surface's coordinates
    gp_Pnt2d uv;
  };

  gp_XYZ ToSurface(const gp_Pnt& p) const;
  // Bound, for p in the surface's coordinates: what every measure of a free-form surface starts
  // from.
  double BoundAt(const gp_XYZ& p, const gp_Pnt2d& uv) const;
  // The distance of p (in the surface's coordinates) from a cone or torus; none on other
  // surfaces.
  std::optional<double> ClosedForm(const gp_XYZ& p) const;
  // The distance of p from the surface, found by projection from uv where known.
  double Projected(const gp_XYZ& p, const gp_Pnt2d* uv);
  // The distance from p to its foot on the surface, searched from uv; none when the search does
  // not settle.
  std::optional<double> FootDistance(const gp_XYZ& p, gp_Pnt2d uv);
  double SampledTriangle(const gp_XYZ (&corners)[3], const gp_Pnt2d (*uv)[3], double floor);
  Sample MakeSample(const gp_XYZ (&corners)[3], const gp_Pnt2d (*uv)[3],
                    const std::array<double, 3>& w);
  double Exact(const Sample& sample, bool exactBounds);

  Handle(Geom_Surface) surface_;
  GeomAbs_SurfaceType type_ = GeomAbs_OtherSurface;
  double tolerance_;
  gp_Ax3 frame_;                  // of an elementary surface
  double radius_ = 0.0;           // of a sphere or cylinder, a cone's at its frame, a torus' minor
  double majorRadius_ = 0.0;      // of a torus
  double cos_ = 0.0, sin_ = 0.0;  // of a cone's half angle
  gp_Trsf toSurface_, fromSurface_;
  bool moved_ = false;
  GeomAdaptor_Surface adaptor_;
  Handle(ShapeAnalysis_Surface) projector_;  // made when first needed
  std::vector<Sample> samples_;              // of the triangle measured last
};

// How far the face's edges lie from its surface at most: each edge's own curve against its
// curve on the face, sampled at the same parameters (a file's edges may lie far off the faces
// they bound, and no triangulation of the face can then be closer than they are).
double EdgesOffSurface(const TopoDS_Face& face);

struct DeviationRequest {
  double tolerance = 0.0;  // what the sampling's density is chosen for
  bool parallel = false;   // a large face in chunks on several threads
  // Stop at the first distance found beyond the tolerance: only that the face lies beyond it is
  // then known.
  bool untilBeyond = false;
};

// The largest distance of the face's triangles from its surface. triangulation is the face's
// own, as BRep_Tool::Triangulation gives it.
double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation,
                              const DeviationRequest& request);

}  // namespace Mivo::Translate
