// SPDX-License-Identifier: MIT
// The meshing half of the CAD reader on shapes made here: welded meshes that are closed and
// wound outwards, long edges split, faces refined to the tolerance, each product meshed once,
// and meshing in parallel giving what meshing in series gives.

#include <gtest/gtest.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <utility>

#include "translate/occt/EdgeSplitting.h"
#include "translate/occt/FaceRefinement.h"
#include "translate/occt/LeafParts.h"
#include "translate/occt/ProductMeshing.h"
#include "translate/occt/SurfaceDeviation.h"
#include "translate/occt/WeldedMesh.h"
#include "translate/occt/tests/FreeFormShapes.h"

namespace Mivo::Translate {
namespace {

struct NamedShape {
  const char* name;
  std::function<TopoDS_Shape()> make;
};

void PrintTo(const NamedShape& shape, std::ostream* out) {
  *out << shape.name;
}

// Planes, spheres, cylinders, cones and tori, with seams, poles and a hole through.
const NamedShape kShapes[] = {
    {"box", [] { return BRepPrimAPI_MakeBox(3, 4, 5).Shape(); }},
    {"sphere", [] { return BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 10).Shape(); }},
    {"cylinder", [] { return BRepPrimAPI_MakeCylinder(5, 20).Shape(); }},
    {"cone", [] { return BRepPrimAPI_MakeCone(6, 2, 8).Shape(); }},
    {"torus", [] { return BRepPrimAPI_MakeTorus(10, 3).Shape(); }},
    {"box with a hole",
     [] {
       return BRepAlgoAPI_Cut(
                  BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, 0), 20, 20, 4).Shape(),
                  BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp_Dir(0, 0, 1)), 4, 6).Shape())
           .Shape();
     }},
};

CadProduct ProductOf(const TopoDS_Shape& shape) {
  CadProduct product;
  product.shape = shape;
  TopExp::MapShapes(shape, TopAbs_FACE, product.faces);
  product.faceColors.resize(product.faces.Extent());
  return product;
}

TriangleMesh Welded(const TopoDS_Shape& shape, double deflection) {
  BRepMesh_IncrementalMesh(shape, deflection);
  return WeldFaces(ProductOf(shape).faces).mesh;
}

// Closed and wound one way: every edge is run once in each direction, by two triangles.
void ExpectClosedAndWound(const TriangleMesh& mesh) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> runs;
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = mesh.triangles[3 * t + i], b = mesh.triangles[3 * t + (i + 1) % 3];
      ASSERT_NE(a, b);
      ++runs[{a, b}];
    }
  for (const auto& [edge, count] : runs) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_EQ(runs.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }
}

double Volume(const TriangleMesh& mesh) {
  double volume = 0.0;
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const double* p[3];
    for (int i = 0; i < 3; ++i) p[i] = &mesh.positions[3 * mesh.triangles[3 * t + i]];
    volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
               p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
              6.0;
  }
  return volume;
}

double LongestEdge(const TriangleMesh& mesh) {
  double longest = 0.0;
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
    for (int i = 0; i < 3; ++i) {
      const double* p = &mesh.positions[3 * mesh.triangles[3 * t + i]];
      const double* q = &mesh.positions[3 * mesh.triangles[3 * t + (i + 1) % 3]];
      longest = std::max(longest, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
  return longest;
}

class ShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(ShapeTest, WeldedFacesMakeAClosedSolidWoundOutwards) {
  const TriangleMesh mesh = Welded(GetParam().make(), 0.1);
  ASSERT_GT(mesh.TriangleCount(), 0u);
  ExpectClosedAndWound(mesh);
  EXPECT_GT(Volume(mesh), 0.0);
}

TEST_P(ShapeTest, SplitEdgesKeepTheSolidClosedAndItsVolume) {
  TriangleMesh mesh = Welded(GetParam().make(), 0.5);
  const double before = Volume(mesh);
  SplitLongEdges(mesh, 0.8);
  EXPECT_LE(LongestEdge(mesh), 0.8);
  ExpectClosedAndWound(mesh);
  EXPECT_NEAR(Volume(mesh), before, 1e-9 * std::abs(before));
}

TEST_P(ShapeTest, RefinedFacesKeepTheToleranceAndTheirEdges) {
  // Coarse at first, then brought to a tenth of that.
  const TopoDS_Shape shape = GetParam().make();
  BRepMesh_IncrementalMesh(shape, 1.0);
  const CadProduct product = ProductOf(shape);
  for (int f = 1; f <= product.faces.Extent(); ++f) {
    const TopoDS_Face& face = TopoDS::Face(product.faces(f));
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
    const double before = TriangulationDeviation(face, *triangulation, {0.1});
    const Refined refined = RefineFace(face, triangulation, 0.1);
    EXPECT_LE(refined.deviation, before) << "face " << f;
    if (refined.alongEdges == 0.0) {
      EXPECT_LE(refined.deviation, 0.1) << "face " << f;
      EXPECT_DOUBLE_EQ(TriangulationDeviation(face, *triangulation, {0.1}), refined.deviation);
    }
  }
  ExpectClosedAndWound(WeldFaces(product.faces).mesh);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(kShapes), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

TEST(SurfaceDeviationTest, AChordTriangleOfASphereIsMeasuredAtItsNearestPoint) {
  // Three points of a sphere of radius 10 at 60 degrees from its pole: the plane through them
  // lies 5 from the centre, and the triangle's centre is its nearest point.
  const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10).Shape();
  const TopoDS_Face face = TopoDS::Face(ProductOf(sphere).faces(1));
  SurfaceDistance distance(face, 0.1);
  gp_Pnt corners[3];
  for (int i = 0; i < 3; ++i) {
    const double a = 2 * M_PI * i / 3, r = 10 * std::sin(M_PI / 3);
    corners[i] = gp_Pnt(r * std::cos(a), r * std::sin(a), 5);
  }
  EXPECT_NEAR(distance.Triangle(corners, nullptr), 5.0, 1e-12);
  EXPECT_NEAR(distance.Point(gp_Pnt(0, 0, 12), nullptr), 2.0, 1e-12);
}

// The face of a shape with a surface of the given type.
TopoDS_Face FaceOfType(const TopoDS_Shape& shape, GeomAbs_SurfaceType type) {
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
    if (BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() == type)
      return TopoDS::Face(f.Current());
  return TopoDS_Face();
}

struct NamedFace {
  const char* name;
  std::function<TopoDS_Face()> make;
};

void PrintTo(const NamedFace& face, std::ostream* out) {
  *out << face.name;
}

// The distance from a point to the face's surface by Open CASCADE's extrema, where its nearest
// point lies inside the surface's bounds (at a bound the extrema need not find it); -1 elsewhere.
class Extrema {
 public:
  explicit Extrema(const TopoDS_Face& face) : surface_(BRep_Tool::Surface(face)) {
    surface_->Bounds(u0_, u1_, v0_, v1_);
    projection_.Init(surface_, u0_, u1_, v0_, v1_);
  }

  double operator()(const gp_Pnt& p) {
    projection_.Perform(p);
    if (projection_.NbPoints() == 0) return -1.0;
    double u, v;
    projection_.LowerDistanceParameters(u, v);
    const double margin = 1e-6;
    if (!surface_->IsUPeriodic() &&
        (u < u0_ + margin * (u1_ - u0_) || u > u1_ - margin * (u1_ - u0_)))
      return -1.0;
    if (!surface_->IsVPeriodic() &&
        (v < v0_ + margin * (v1_ - v0_) || v > v1_ - margin * (v1_ - v0_)))
      return -1.0;
    return projection_.LowerDistance();
  }

 private:
  Handle(Geom_Surface) surface_;
  double u0_, u1_, v0_, v1_;
  GeomAPI_ProjectPointOnSurf projection_;
};

// The points of a barycentric grid of the given order over the triangle, corners included, each
// with its parameters.
template <typename Visit>
void ForGrid(const Poly_Triangulation& mesh, int t, int order, Visit visit) {
  int n[3];
  mesh.Triangle(t).Get(n[0], n[1], n[2]);
  for (int i = 0; i <= order; ++i)
    for (int j = 0; i + j <= order; ++j) {
      const double w[3] = {static_cast<double>(i) / order, static_cast<double>(j) / order,
                           static_cast<double>(order - i - j) / order};
      gp_XYZ p(0, 0, 0), uv(0, 0, 0);
      for (int k = 0; k < 3; ++k) {
        p += mesh.Node(n[k]).XYZ() * w[k];
        uv += gp_XYZ(mesh.UVNode(n[k]).X(), mesh.UVNode(n[k]).Y(), 0) * w[k];
      }
      visit(gp_Pnt(p), gp_Pnt2d(uv.X(), uv.Y()));
    }
}

// The free-form faces, meshed coarsely: facets far from their surfaces, and the surface's
// parameters far from following the facets.
const NamedFace kFreeFormFaces[] = {
    {"loft", [] { return FaceOfType(LoftedVase(), GeomAbs_BSplineSurface); }},
    {"wavy", [] { return WavyFace(); }},
};

class FreeFormTest : public ::testing::TestWithParam<NamedFace> {
 protected:
  void Mesh(double deflection) {
    face_ = GetParam().make();
    ASSERT_FALSE(face_.IsNull());
    BRepMesh_IncrementalMesh(face_, deflection);
    TopLoc_Location location;
    mesh_ = BRep_Tool::Triangulation(face_, location);
    ASSERT_FALSE(mesh_.IsNull());
    ASSERT_TRUE(location.IsIdentity());
  }
  TopoDS_Face face_;
  Handle(Poly_Triangulation) mesh_;
};

TEST_P(FreeFormTest, TheBoundIsNeverBelowTheDistanceAndTheProjectionFindsIt) {
  Mesh(0.12);
  SurfaceDistance distance(face_, 0.1);
  Extrema extrema(face_);
  int measured = 0;  // points whose nearest point the extrema find
  for (int t = 1; t <= mesh_->NbTriangles(); ++t)
    ForGrid(*mesh_, t, 2, [&](const gp_Pnt& p, const gp_Pnt2d& uv) {
      const double exact = extrema(p);
      if (exact < 0.0) return;
      ++measured;
      EXPECT_GE(distance.Bound(p, uv), exact - 1e-9) << "triangle " << t;
      EXPECT_NEAR(distance.Point(p, &uv), exact, 1e-7) << "triangle " << t;
    });
  EXPECT_GT(measured, 3 * mesh_->NbTriangles());
}

TEST_P(FreeFormTest, TheLargestDistanceIsADenseProjectionsLargest) {
  // Facets near the tolerance, where seven points a facet fall short by 1 to 6 per cent. Each
  // triangle's points of a fine grid, each projected from its parameters, against the measure
  // at a tolerance just above them (a search between samples, which may find a little more than
  // the grid) and well above them (the samples alone, the denser the more the facet's sides
  // sag).
  Mesh(0.12);
  SurfaceDistance distance(face_, 0.1);
  double dense = 0.0;
  for (int t = 1; t <= mesh_->NbTriangles(); ++t)
    ForGrid(*mesh_, t, 24, [&](const gp_Pnt& p, const gp_Pnt2d& uv) {
      dense = std::max(dense, distance.Point(p, &uv));
    });
  const double measured = TriangulationDeviation(face_, *mesh_, {0.13});
  EXPECT_GE(measured, dense * (1 - 1e-3));
  EXPECT_LE(measured, dense * (1 + 3e-3));
  const double within = TriangulationDeviation(face_, *mesh_, {0.14});
  EXPECT_GE(within, dense * (1 - 0.04));
  EXPECT_LE(within, measured);
}

INSTANTIATE_TEST_SUITE_P(Faces, FreeFormTest, ::testing::ValuesIn(kFreeFormFaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Cones (one with its apex, where the other nappe is nearer beyond it) and tori (one whose
// tube crosses its axis) against Open CASCADE's extrema, at points all around them.
const NamedFace kRevolvedFaces[] = {
    {"cone", [] { return FaceOfType(BRepPrimAPI_MakeCone(6, 2, 8).Shape(), GeomAbs_Cone); }},
    {"cone with its apex",
     [] { return FaceOfType(BRepPrimAPI_MakeCone(5, 0, 10).Shape(), GeomAbs_Cone); }},
    {"moved cone",
     [] {
       return FaceOfType(
           BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0)), 1, 4, 5).Shape(),
           GeomAbs_Cone);
     }},
    {"torus", [] { return FaceOfType(BRepPrimAPI_MakeTorus(10, 3).Shape(), GeomAbs_Torus); }},
    {"spindle torus",
     [] { return FaceOfType(BRepPrimAPI_MakeTorus(2, 3).Shape(), GeomAbs_Torus); }},
};

class RevolvedTest : public ::testing::TestWithParam<NamedFace> {};

TEST_P(RevolvedTest, ClosedFormsAreTheExtremasDistances) {
  const TopoDS_Face face = GetParam().make();
  ASSERT_FALSE(face.IsNull());
  Bnd_Box box;
  BRepBndLib::Add(face, box);
  box.Enlarge(2.0);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  SurfaceDistance distance(face, 0.1);
  Extrema extrema(face);
  int measured = 0;
  constexpr int kSteps = 8;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      for (int k = 0; k <= kSteps; ++k) {
        const gp_Pnt p(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * j / kSteps,
                       z0 + (z1 - z0) * k / kSteps);
        const double exact = extrema(p);
        if (exact < 0.0) continue;  // on the axis, where the extrema are not isolated
        ++measured;
        EXPECT_NEAR(distance.Point(p, nullptr), exact, 1e-9)
            << p.X() << " " << p.Y() << " " << p.Z();
      }
  EXPECT_GT(measured, 600);
}

INSTANTIATE_TEST_SUITE_P(Faces, RevolvedTest, ::testing::ValuesIn(kRevolvedFaces),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(ProductMeshingTest, InParallelAsInSeries) {
  auto mesh = [](bool parallel) {
    std::vector<CadProduct> products;
    for (const NamedShape& shape : kShapes) products.push_back(ProductOf(shape.make()));
    TessellationRequest request;
    request.tolerance = 0.05;
    request.maxEdge = 3.0;
    request.parallel = parallel;
    return MeshProducts(products, request, Message_ProgressRange());
  };
  const std::vector<MeshedProduct> parallel = mesh(true), serial = mesh(false);
  ASSERT_EQ(parallel.size(), serial.size());
  for (std::size_t p = 0; p < parallel.size(); ++p) {
    EXPECT_EQ(parallel[p].mesh.positions, serial[p].mesh.positions) << kShapes[p].name;
    EXPECT_EQ(parallel[p].mesh.triangles, serial[p].mesh.triangles) << kShapes[p].name;
    EXPECT_EQ(parallel[p].deviation, serial[p].deviation) << kShapes[p].name;
    EXPECT_LE(parallel[p].deviation, 0.05) << kShapes[p].name;
  }
}

TEST(LeafPartsTest, AHundredPlacementsOfOneSolidAreOneProduct) {
  const TopoDS_Shape screw = BRepPrimAPI_MakeCylinder(1, 6).Shape();
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  for (int i = 0; i < 100; ++i) {
    gp_Trsf place;
    place.SetTranslation(gp_Vec(3.0 * (i % 10), 3.0 * (i / 10), 0));
    builder.Add(compound, screw.Located(TopLoc_Location(place)));
  }
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(compound, false);

  const CadLeafParts parts = CollectLeafParts(document, false);
  ASSERT_EQ(parts.products.size(), 1u);
  ASSERT_EQ(parts.leaves.size(), 100u);
  EXPECT_NEAR(parts.leaves[99].toFile.TranslationPart().X(), 27.0, 1e-12);
  EXPECT_NEAR(parts.leaves[99].toFile.TranslationPart().Y(), 27.0, 1e-12);
}

}  // namespace
}  // namespace Mivo::Translate
