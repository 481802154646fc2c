// SPDX-License-Identifier: MIT
// ASCII STL files, line for line.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <thread>

#include "host/LocaleHelper.h"
#include "support/Models.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::Model;

// Runs a small host model through the consumer in text mode and compares the file it leaves with
// expected text, whole or by single lines. A test fills the model first and calls Write() last,
// because Write() translates what the model holds at that moment. The locale tests change the
// locale of the whole process, so they put "C" back before they end.
class AsciiStlTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  ConsumerUnderTest run{dir / "model.stl"};
  Model model;

  void SetUp() override { run.options.SetWantBinary(false); }
  std::string Write() {
    model.Translate(run.Make());
    return ReadFile(run.path);
  }
};

// Seven lines, to which the solid and endsolid lines add two. The edges (1,0,0) and (0,1,0) from
// the first corner have the cross product (0,0,1), the normal expected here.
const char kUnitFacet[] =
    "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n"
    "    outer loop\n"
    "      vertex   0.000000e+00 0.000000e+00 0.000000e+00\n"
    "      vertex   1.000000e+00 0.000000e+00 0.000000e+00\n"
    "      vertex   0.000000e+00 1.000000e+00 0.000000e+00\n"
    "    endloop\n"
    "  endfacet\n";

TEST_F(AsciiStlTest, OneTriangleIsNineLines) {
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "P", {"m"});
  EXPECT_EQ(Write(), std::string("solid ASCII\n") + kUnitFacet + "endsolid\n");
}

TEST_F(AsciiStlTest, NumbersAreWrittenAsPercentE) {
  // Covers negative zero, which keeps its sign, exponents of three digits, and rounding at the
  // seventh digit: 1.23456789e8 becomes 1.234568e+08.
  AddTriangles(model, "m", {{{{-0.5, 12.5, 1e100}, {-0.0, 1e-300, 123456789.0}, {0, 0, 0}}}});
  AddPart(model, "p", "P", {"m"});
  const std::string text = Write();
  EXPECT_NE(text.find("      vertex   -5.000000e-01 1.250000e+01 1.000000e+100\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      vertex   -0.000000e+00 1.000000e-300 1.234568e+08\n"),
            std::string::npos)
      << text;
}

// Corners that are not finite, printed as "%e" prints them, and the host's zero normal for their
// cross product: with this host, the shortest facet there is.
TEST_F(AsciiStlTest, CornersThatAreNotFiniteArePrintedAsPercentE) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  AddTriangles(model, "m", {{{{inf, -inf, nan}, {nan, nan, nan}, {inf, inf, inf}}}});
  AddPart(model, "p", "P", {"m"});
  const std::string facet =
      "  facet normal 0.000000e+00 0.000000e+00 0.000000e+00\n"
      "    outer loop\n"
      "      vertex   inf -inf nan\n"
      "      vertex   nan nan nan\n"
      "      vertex   inf inf inf\n"
      "    endloop\n"
      "  endfacet\n";
  EXPECT_EQ(Write(), "solid ASCII\n" + facet + "endsolid\n");
}

TEST_F(AsciiStlTest, OneSolidForAllMeshesAndNothingForMeshesWithoutFacets) {
  auto& quads = model.Add<HostModel::PolygonMesh>(UTF8String("quads"));
  for (int i = 0; i < 4; ++i) quads.AddVertex(i, 0, 0);
  // Neither a polygon of four corners nor a missing one yields a facet.
  quads.AddPolygon({0, 1, 2, 3});
  quads.AddMissingPolygon();
  AddTriangles(model, "m", {kUnitTriangle});
  model.Add<HostModel::PolygonMesh>(UTF8String("empty"));
  // Listing "m" twice writes its facet twice, so two facets are expected inside a single solid.
  AddPart(model, "p", "P", {"quads", "m", "empty", "m", "quads"});
  EXPECT_EQ(Write(), std::string("solid ASCII\n") + kUnitFacet + kUnitFacet + "endsolid\n");
}

TEST_F(AsciiStlTest, AMeshWithoutFacetsStillMakesAFile) {
  model.Add<HostModel::PolygonMesh>(UTF8String("empty"));
  AddPart(model, "p", "P", {"empty"});
  EXPECT_EQ(Write(), "solid ASCII\nendsolid\n");
}

TEST_F(AsciiStlTest, NoMeshesTouchNothing) {
  // The part names a mesh that this test never adds, so the old content must survive; a writer
  // that opened the file first would truncate it.
  WriteFile(run.path, "keep");
  AddPart(model, "p", "P", {"nothing"});
  EXPECT_EQ(Write(), "keep");
}

TEST_F(AsciiStlTest, TheUsersLocaleDoesNotChangeTheNumbers) {
  const char* comma = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!comma) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Proves that the locale really changes printf's decimal point; otherwise the comparison below
  // would show nothing.
  EXPECT_STREQ(probe, "1,5");
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "P", {"m"});
  const std::string text = Write();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, std::string("solid ASCII\n") + kUnitFacet + "endsolid\n");
}

TEST(LocaleHelperTest, ClassicForTheGuardedThreadOnlyAndRestoredAfter) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  const auto format = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text);
  };
  {
    const LocaleHelper guard{UTF8String("")};
    EXPECT_EQ(format(), "1.5");
    std::string other;
    // Runs while the guard is alive and still sees the comma, so the guard's effect stays on its
    // own thread. The join comes before other is read.
    std::thread([&] { other = format(); }).join();
    EXPECT_EQ(other, "1,5");
  }
  EXPECT_EQ(format(), "1,5");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace Mivo::Test
