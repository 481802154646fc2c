#pragma once

#include <Poly_Triangulation.hxx>
#include <TopoDS_Face.hxx>

namespace Mivo::Translate {

// How far the face's triangles lie from its surface at most. Exact for planes, spheres and
// cylinders (the point of each triangle nearest to, or farthest from, the centre or axis);
// other surfaces are sampled at seven points of each triangle (its centroid, the midpoints of its
// sides and the points halfway between the centroid and each corner), each projected onto the
// surface. triangulation is the face's own, as BRep_Tool::Triangulation gives it.
double TriangulationDeviation(const TopoDS_Face& face, const Poly_Triangulation& triangulation);

}  // namespace Mivo::Translate
