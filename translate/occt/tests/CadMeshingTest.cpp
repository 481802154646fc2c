// SPDX-License-Identifier: MIT
// The meshing half of the CAD reader on shapes made here: welded meshes that are closed and
// wound outwards, long edges split, faces refined to the tolerance, each product meshed once,
// and meshing in parallel giving what meshing in series gives.

#include <gtest/gtest.h>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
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
