// SPDX-License-Identifier: MIT
#pragma once

#include <GeomAbs_SurfaceType.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopoDS_Face.hxx>

#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>
#include <optional>

namespace Mivo::Translate {

// How far points and triangles of a face's triangulation lie from the face's surface, in the
// triangulation's coordinates. Exact for planes, spheres and cylinders (for a triangle: the
// point nearest to, or farthest from, the plane, centre or axis); on other surfaces Triangle
// samples seven points inside each triangle (its centroid, the midpoints of its sides and the
// points halfway between the centroid and each corner), each projected onto the surface by
// Newton's method from the triangle's parameters, and its corners are to be measured as points.
// Not for use from two threads at once.
class SurfaceDistance {
 public:
  explicit SurfaceDistance(const TopoDS_Face& face);

  bool HasSurface() const { return !surface_.IsNull(); }
  // Whether Triangle measures corners too, and exactly.
  bool ExactForTriangles() const { return type_ != GeomAbs_OtherSurface; }
  // uv: the corners' parameters on the surface, where known (a guess for the projection).
  double Triangle(const gp_Pnt (&corners)[3], const gp_Pnt2d (*uv)[3]);
  double Point(const gp_Pnt& p, const gp_Pnt2d* uv);
  // The surface's point at uv.
  gp_Pnt At(const gp_Pnt2d& uv) const;

 private:
  gp_XYZ ToSurface(const gp_Pnt& p) const;
  // The distance from p (in the surface's coordinates) to its foot on the surface, searched
  // from uv; none when the search does not settle.
  std::optional<double> FootDistance(const gp_XYZ& p, gp_Pnt2d uv);

  Handle(Geom_Surface) surface_;
  GeomAbs_SurfaceType type_ = GeomAbs_OtherSurface;
  gp_Ax3 frame_;         // of a plane, sphere or cylinder
  double radius_ = 0.0;  // of a sphere or cylinder
  gp_Trsf toSurface_, fromSurface_;
  bool moved_ = false;
  GeomAdaptor_Surface adaptor_;
  Handle(ShapeAnalysis_Surface) projector_;  // made when first needed
};

// How far the face's edges lie from its surface at most: each edge's own curve against its
// curve on the face, sampled at the same parameters (a file's edges may lie far off the faces
// they bound, and no triangulation of the face can then be closer than they are).
double EdgesOffSurface(const TopoDS_Face& face);

// The largest distance of the face's triangles from its surface, a large face in parallel if
// asked. triangulation is the face's own, as BRep_Tool::Triangulation gives it.
double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation,
                              bool parallel = false);

}  // namespace Mivo::Translate
