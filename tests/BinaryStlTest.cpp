// SPDX-License-Identifier: MIT
// Binary STL files, byte for byte.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include "host/Exception.h"
#include "host/NumericConverter.h"
#include "host/Vector.h"
#include "hostmodel/Containers.h"
#include "output/OutputFile.h"
#include "support/ForwardingMesh.h"
#include "support/Models.h"
#include "support/StlBytes.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::Model;

// Each test gets its own temporary directory and one consumer writing model.stl in it. A test sets
// the options or the path first, since the consumer is only made inside Write or by the test's own
// call of Make, and then compares the bytes on disk with what it expects.
class BinaryStlTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Declared after dir because its initialiser uses dir. Members are destroyed in reverse order,
  // so the consumer is gone before the directory object is.
  ConsumerUnderTest run{dir / "model.stl"};

  // Runs a whole translation and reads the file only after Translate has returned, so the caller
  // sees the finished bytes.
  std::string Write(const Model& model) {
    model.Translate(run.Make());
    return ReadFile(run.path);
  }
};

// Spells out the whole file, so that a change to any field, its order or its byte order shows
// here.
TEST_F(BinaryStlTest, OneTriangleIsTheFrozenFile) {
  run.options.SetWantColor(false);
  Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "Part", {"m"});

  // The version text has 10 characters, so 70 spaces fill the 80-byte header. The count and the
  // closing attribute are little-endian: 1 is 01 00 00 00 and 0x8000 is 00 80.
  const std::string expected = "STLB 1.0.0" + std::string(70, ' ') + Hex("01 00 00 00") +
                               Hex("00 00 00 00  00 00 00 00  00 00 80 3F") +  // normal 0 0 1
                               Hex("00 00 00 00  00 00 00 00  00 00 00 00") +  // 0 0 0
                               Hex("00 00 80 3F  00 00 00 00  00 00 00 00") +  // 1 0 0
                               Hex("00 00 00 00  00 00 80 3F  00 00 00 00") +  // 0 1 0
                               Hex("00 80");
  // 80 header bytes, 4 for the count and one record of 50 (12 floats and a 2-byte attribute) make
  // 134. Checked first, so that a slip in the expected text is not taken for one in the writer.
  ASSERT_EQ(expected.size(), 134u);
  EXPECT_EQ(Write(model), expected);
}

// Colour is not switched off here. The model has no style, so there is no colour to put in the
// header.
TEST_F(BinaryStlTest, HeaderIsVersionThenSpacesWithoutColour) {
  Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "Part", {"m"});
  const BinaryStl stl = ParseBinaryStl(Write(model));
  EXPECT_EQ(stl.header, ExpectedHeader());
  EXPECT_EQ(stl.header.find('\0'), std::string::npos);
}

TEST_F(BinaryStlTest, OnlyTrianglesBecomeFacets) {
  Model model;
  auto& mesh = model.Add<HostModel::PolygonMesh>(UTF8String("m"));
  // The vertices (0,0,1), (1,1,1), (2,4,1) and (3,9,1) lie on a parabola, so no three are on one
  // line. Each x equals the vertex index, which lets the checks below read an index off a corner.
  for (int i = 0; i < 4; ++i) mesh.AddVertex(i, i * i, 1);
  mesh.AddPolygon({0, 1, 2});
  // The quads, the missing polygon and the two-vertex polygon stand between the triangles, so a
  // writer that stopped at the first unsuitable polygon, or wrote a record for it, would give the
  // wrong count.
  for (int i = 0; i < 6; ++i) mesh.AddPolygon({0, 1, 2, 3});
  mesh.AddMissingPolygon();
  mesh.AddPolygon({1, 2, 3});
  mesh.AddPolygon({0, 1});
  mesh.AddPolygon({2, 3, 0});
  AddPart(model, "p", "Part", {"m"});
  const std::string bytes = Write(model);
  // Three triangles are left: 84 + 3 * 50 = 234.
  ASSERT_EQ(bytes.size(), 234u);
  const BinaryStl stl = ParseBinaryStl(bytes);
  ASSERT_EQ(stl.count, 3u);
  EXPECT_EQ(stl.facets[1].corners[0][0], 1.0f);  // the second triangle, (1, 2, 3), in order
  EXPECT_EQ(stl.facets[1].corners[2][0], 3.0f);
}

// A mesh listed twice is written twice. The part's list decides the order, not the order in which
// the meshes joined the model.
TEST_F(BinaryStlTest, MeshesInListOrderAndRepeatedMeshesTwice) {
  Model model;
  AddTriangles(model, "a",
               {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}});
  AddTriangles(model, "b", std::vector<Triangle>(3, {{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}}));
  AddPart(model, "p", "Part", {"b", "a", "b"});
  const BinaryStl stl = ParseBinaryStl(Write(model));
  // The list b, a, b gives 3 + 2 + 3 = 8 facets: 0 to 2 from b, 3 and 4 from a, 5 to 7 from b
  // again. An x of 5 marks b, and a z of 1 marks the second triangle of a.
  ASSERT_EQ(stl.count, 8u);
  EXPECT_EQ(stl.facets[0].corners[0][0], 5.0f);
  EXPECT_EQ(stl.facets[3].corners[0][0], 0.0f);
  EXPECT_EQ(stl.facets[4].corners[0][2], 1.0f);
  EXPECT_EQ(stl.facets[5].corners[0][0], 5.0f);
}

// With no facet to write, the file is still made: 80 header bytes and a count of zero, 84 bytes in
// all.
TEST_F(BinaryStlTest, MeshesWithoutFacetsGiveAnEmptyFileThatCounts) {
  Model model;
  auto& mesh = model.Add<HostModel::PolygonMesh>(UTF8String("m"));
  mesh.AddVertex(0, 0, 0);
  mesh.AddMissingPolygon();
  model.Add<HostModel::PolygonMesh>(UTF8String("empty"));
  AddPart(model, "p", "Part", {"m", "empty"});
  EXPECT_EQ(Write(model), ExpectedHeader() + Hex("00 00 00 00"));
}

// The edges (10,0,0) and (0,10,0) have the cross product (0,0,100), so the normal would be +z. The
// clockwise flag turns it to -z, while the second corner stays (10,0,0).
TEST_F(BinaryStlTest, ClockwiseMeshesReverseTheNormalButNotTheCorners) {
  Model model;
  AddTriangles(model, "m", {{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}}).SetClockwise(1);
  AddPart(model, "p", "Part", {"m"});
  const BinaryStl stl = ParseBinaryStl(Write(model));
  // The arrays compare as floats, where -0 equals 0, so the sign of the zero components is not
  // tested.
  EXPECT_EQ(stl.facets[0].normal, (std::array<float, 3>{0, 0, -1}));
  EXPECT_EQ(stl.facets[0].corners[1][0], 10.0f);
}

// The tiny triangle's cross product is 1e-60, which a float would flush to zero. The huge one's is
// 1.2e301, which a double holds, but its square does not fit, so a plain root of the sum of
// squares would give infinity. Points on one line have a zero cross product and no direction,
// hence the zero normal.
TEST_F(BinaryStlTest, NormalsAreUnitAndDegenerateOnesZero) {
  Model model;
  AddTriangles(model, "m",
               {{{{0, 0, 0}, {0, 1e-30, 0}, {0, 0, 1e-30}}},  // tiny: still unit
                {{{0, 0, 0}, {3e150, 0, 0}, {0, 4e150, 0}}},  // huge: no overflow
                {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}});        // on one line
  AddPart(model, "p", "Part", {"m"});
  const BinaryStl stl = ParseBinaryStl(Write(model));
  EXPECT_EQ(stl.facets[0].normal, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(stl.facets[1].normal, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(stl.facets[2].normal, (std::array<float, 3>{0, 0, 0}));
}

// Bit patterns tell -0.0 from 0.0 and let a NaN equal itself, which comparing floats does not.
// Copying the bytes avoids reading a float through a pointer to another type.
std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every coordinate is NumericConverter::DoubleToFloat of the host's double, bit for bit, also at
// and beyond the ends of the float range.
TEST_F(BinaryStlTest, CornersAreTheConvertersFloats) {
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kHalfway = 3.4028235677973366e+38;  // kMax and half its ulp: rounds up
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Values on both sides of each edge: just below the rounding tie and on it, 1e-40, which is
  // subnormal as a float, 1e-50, which is too small even for that, and 16777217, which is 2^24 + 1
  // and has no exact float.
  const double values[] = {
      0.1,      -0.0,      1e39,         -1e39,      kMax,        std::nextafter(kHalfway, 0.0),
      kHalfway, -kHalfway, -kMax,        1e-40,      -1e-40,      1e-50,
      kInf,     -kInf,     std::nan(""), 16777217.0, -123456.789, 1.0};
  static_assert(std::size(values) % 9 == 0, "whole triangles");
  std::vector<Triangle> triangles(std::size(values) / 9);
  // Value k goes to triangle k / 9, corner k % 9 / 3 and axis k % 3. The NaN at k = 14 lands in
  // triangle 1, corner 1, z. The check below uses the same mapping.
  for (std::size_t k = 0; k < std::size(values); ++k)
    triangles[k / 9][k % 9 / 3][k % 3] = values[k];
  Model model;
  AddTriangles(model, "m", triangles);
  AddPart(model, "p", "Part", {"m"});
  const BinaryStl stl = ParseBinaryStl(Write(model));
  ASSERT_EQ(stl.facets.size(), triangles.size());
  for (std::size_t k = 0; k < std::size(values); ++k)
    EXPECT_EQ(Bits(stl.facets[k / 9].corners[k % 9 / 3][k % 3]),
              Bits(NumericConverter::DoubleToFloat(values[k])))
        << values[k];
}

// Counts its polygons in full once, then answers only the first few.
class ShrinkingMesh final : public ForwardingMesh {
 public:
  ShrinkingMesh(const IPolygonMesh& inner, std::uint32_t later)
      : ForwardingMesh(inner), later_(later) {}
  // The first call gets the inner mesh's count and each later one gets later_, so the consumer's
  // counting pass must ask exactly once for the test to mean anything.
  std::uint32_t PolygonCount() const override {
    return calls_++ == 0 ? inner_.PolygonCount() : later_;
  }

 private:
  std::uint32_t later_;
  // Mutable because PolygonCount is const. It is not reset, so one object serves one run only.
  mutable int calls_ = 0;
};

// A host that answers fewer facets while they are written than it counted: the header holds the
// count of the records written, and the room reserved for the counted ones is given back, the
// file ending with the last record and nothing beyond it allocated.
TEST_F(BinaryStlTest, FewerFacetsThanCountedGetTheirTrueCountAndNoRoomBehind) {
  constexpr std::uint32_t kCounted = 20000, kWritten = 10;  // about 1 MB reserved
  HostModel::PolygonMesh sheet(UTF8String("m"));
  // All three corners of facet k have x = k, so a record can be recognised by its first
  // coordinate.
  for (std::uint32_t k = 0; k < kCounted; ++k) {
    const std::uint32_t a = sheet.AddVertex(k, 0, 0), b = sheet.AddVertex(k, 1, 0);
    sheet.AddPolygon({a, b, sheet.AddVertex(k, 0, 1)});
  }
  ShrinkingMesh mesh(sheet, kWritten);
  HostModel::Part part(UTF8String("p"), UTF16String(u"Part"));
  part.AddChild(mesh.ObjectId());
  // The run is driven by hand because the wrapper is not an object of a Model. The mesh goes in
  // before the part that names it by id.
  STLConsumer& consumer = run.Make();
  consumer.BeginProcess(nullptr, nullptr);
  consumer.Consume(&mesh);
  consumer.Consume(&part);
  consumer.EndProcess();

  const std::string bytes = ReadFile(run.path);
  ASSERT_EQ(bytes.size(), 84u + 50u * kWritten);
  EXPECT_EQ(bytes.substr(80, 4), Hex("0A 00 00 00"));  // 10, not the 20000 counted
  // The last record is number 9 and starts at 84 + 450 = 534. Skipping its 12-byte normal leads to
  // the first corner, whose x is 9.0, or 00 00 10 41.
  EXPECT_EQ(bytes.substr(84 + 50 * (kWritten - 1) + 12, 12),
            Hex("00 00 10 41  00 00 00 00  00 00 00 00"));
  struct stat info;
  ASSERT_EQ(::stat(run.path.c_str(), &info), 0);
  // The file size cannot show blocks allocated past the end, but st_blocks counts them, in units
  // of 512 bytes. The limit leaves room for large file system blocks and is still far below the
  // reserved 1 MB.
  EXPECT_LT(info.st_blocks * 512, 64 * 1024);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
}

// A file of several output buffers, its meshes ending within buffers, one of them clockwise:
// every record holds its own facet's normal and corners.
TEST_F(BinaryStlTest, ManyBuffersKeepEveryNormalWithItsFacet) {
  run.options.SetWantColor(false);
  Model model;
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  // 24590 facets in all, or 1229500 bytes of records. The one-facet mesh puts two mesh ends close
  // together.
  const std::size_t sizes[] = {7001, 1, 12345, 5243};
  std::vector<Triangle> all;
  std::vector<bool> clockwise;
  std::vector<std::string> ids;
  for (std::size_t m = 0; m < std::size(sizes); ++m) {
    std::vector<Triangle> triangles(sizes[m]);
    for (Triangle& t : triangles)
      for (Point& p : t)
        for (double& c : p) c = coordinate(random);
    ids.push_back("m" + std::to_string(m));
    // Only the third mesh is clockwise: facets 7002 to 19346 of the file.
    AddTriangles(model, ids.back(), triangles).SetClockwise(m == 2);
    all.insert(all.end(), triangles.begin(), triangles.end());
    clockwise.insert(clockwise.end(), triangles.size(), m == 2);
  }
  AddPart(model, "p", "Part", ids);
  const BinaryStl stl = ParseBinaryStl(Write(model));
  ASSERT_EQ(stl.facets.size(), all.size());
  ASSERT_GT(stl.facets.size() * 50, 4 * OutputFile::kBufferSize);
  // The expected normal is worked out in doubles from the edges leaving corner 0, with the factors
  // swapped for a clockwise mesh, and is narrowed to float only after normalising. Narrowing
  // earlier could change the last bits.
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Triangle& t = all[k];
    const Vector a(t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]);
    const Vector b(t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]);
    const UnitVector normal = UnitVector::Normalise(clockwise[k] ? b * a : a * b);
    const std::array<float, 3> expected = {NumericConverter::DoubleToFloat(normal.X()),
                                           NumericConverter::DoubleToFloat(normal.Y()),
                                           NumericConverter::DoubleToFloat(normal.Z())};
    ASSERT_EQ(stl.facets[k].normal, expected) << "facet " << k;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(stl.facets[k].corners[j][i], static_cast<float>(t[j][i])) << "facet " << k;
    ASSERT_EQ(stl.facets[k].attribute, 0x8000) << "facet " << k;
  }
}

TEST_F(BinaryStlTest, ReplacesAnExistingFile) {
  // Longer than the 134 bytes to come, so writing over the old file without cutting it would leave
  // 1000 bytes.
  WriteFile(run.path, std::string(1000, 'x'));
  Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "Part", {"m"});
  EXPECT_EQ(Write(model).size(), 134u);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
}

TEST_F(BinaryStlTest, MissingDirectoryThrowsCodeSixWithThePath) {
  for (const bool binary : {true, false}) {
    // Set before Make, so that the new consumer gets this path. Both the binary and the ASCII
    // output are tried.
    run.path = dir / "missing/model.stl";
    run.options.SetWantBinary(binary);
    Model model;
    AddTriangles(model, "m", {kUnitTriangle});
    AddPart(model, "p", "Part", {"m"});
    STLConsumer& consumer = run.Make();
    consumer.BeginProcess(nullptr, nullptr);
    try {
      // Only the streaming stands inside the try, so the error must come while objects are
      // consumed, not from BeginProcess or EndProcess.
      model.StreamTo(consumer);
      ADD_FAILURE() << "no exception";
    } catch (const FileException& e) {
      EXPECT_EQ(e.ErrorCode(), FileErrorOpenForWriteFailed);
      EXPECT_EQ(e.Reporter(), ComponentRoleConsumer);
      EXPECT_EQ(UTF8String(e.FileName()).Str(), run.path);
      EXPECT_NE(std::string(e.what()).find(run.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    // Ending the run after the failure must not throw, nor leave a file or the missing directory
    // behind.
    consumer.EndProcess();
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace Mivo::Test
