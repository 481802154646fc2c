// SPDX-License-Identifier: MIT
// Binary STL is little-endian whatever the machine. A coloured file of three facets must come
// out as the bytes frozen below on every host (scripts/test-big-endian runs this on s390x), and
// the byte-reversing path that a big-endian host takes must reverse every multi-byte field.

#include <gtest/gtest.h>

#include <string>

#include "host/IOUtil.h"
#include "hostmodel/PolygonMesh.h"
#include "stl/BinaryStlWriter.h"
#include "support/StlBytes.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::PolygonMesh;

// Three facets in three colours: the mesh's red, a polygon's blue and a polygon's orange, the
// header's colour red. Positions and normals are exact in float, so every machine computes the
// same bytes. Checked with numpy-stl (positions) and three.js (colours) when it was frozen.
std::string WriteColouredModel(bool reverseBytes) {
  TempDir dir;
  FacetColors::StyleColors styles = {{UTF8String("red"), Color(255, 0, 0)},
                                     {UTF8String("blue"), Color(0, 0, 255)},
                                     {UTF8String("orange"), Color(255, 128, 0)}};
  const UTF8String headerStyle("red");
  FacetColors colors(styles, headerStyle, true);
  PolygonMesh mesh(UTF8String("mesh"));
  mesh.AddVertex(0, 0, 0);
  mesh.AddVertex(1.5, 0, 0);
  mesh.AddVertex(0, -2.25, 0);
  mesh.AddVertex(0, 0, 3.125);
  mesh.AddPolygon({0, 1, 3});  // normal (0, -1, 0)
  mesh.AddPolygon({0, 3, 2});  // normal (1, 0, -0)
  mesh.AddPolygon({0, 2, 1});  // normal (-0, 0, 1)
  mesh.SetRenderStyleIds(IdSet{UTF8String("red")});
  mesh.SetPolygonStyle(1, mesh.AddPolygonStyleSet(IdSet{UTF8String("blue")}));
  mesh.SetPolygonStyle(2, mesh.AddPolygonStyleSet(IdSet{UTF8String("orange")}));
  EXPECT_TRUE(WriteBinaryStlFile(UTF8String(dir / "model.stl"), {&mesh}, reverseBytes, colors));
  return ReadFile(dir / "model.stl");
}

TEST(ByteOrderTest, ColouredFileIsTheFrozenBytes) {
  const std::string header = "STLB 1.0.0 COLOR=" + Hex("FF 00 00 FF") + std::string(59, ' ');
  const std::string expected =
      header + Hex("03 00 00 00") +
      // normal, three corners, attribute
      Hex("00 00 00 00  00 00 80 BF  00 00 00 00") + Hex("00 00 00 00  00 00 00 00  00 00 00 00") +
      Hex("00 00 C0 3F  00 00 00 00  00 00 00 00") + Hex("00 00 00 00  00 00 00 00  00 00 48 40") +
      Hex("1F 00") +  // red 31 of 31, the mesh's own colour
      Hex("00 00 80 3F  00 00 00 00  00 00 00 80") + Hex("00 00 00 00  00 00 00 00  00 00 00 00") +
      Hex("00 00 00 00  00 00 00 00  00 00 48 40") + Hex("00 00 00 00  00 00 10 C0  00 00 00 00") +
      Hex("00 7C") +  // blue 31
      Hex("00 00 00 80  00 00 00 00  00 00 80 3F") + Hex("00 00 00 00  00 00 00 00  00 00 00 00") +
      Hex("00 00 00 00  00 00 10 C0  00 00 00 00") + Hex("00 00 C0 3F  00 00 00 00  00 00 00 00") +
      Hex("FF 01");  // red 31, green 15
  ASSERT_EQ(header.size(), 80u);
  ASSERT_EQ(expected.size(), 234u);
  EXPECT_EQ(WriteColouredModel(IOUtil::IsBigEndian()), expected);
}

TEST(ByteOrderTest, ReversingPathReversesEveryField) {
  const std::string right = WriteColouredModel(IOUtil::IsBigEndian());
  const std::string reversed = WriteColouredModel(!IOUtil::IsBigEndian());
  ASSERT_EQ(reversed.size(), right.size());
  ASSERT_GT(right.size(), 84u);
  EXPECT_EQ(reversed.substr(0, 80), right.substr(0, 80)) << "the header is text";
  const auto field = [](const std::string& bytes, std::size_t at, std::size_t size) {
    return bytes.substr(at, size);
  };
  const auto backwards = [](std::string bytes) {
    return std::string(bytes.rbegin(), bytes.rend());
  };
  EXPECT_EQ(field(reversed, 80, 4), backwards(field(right, 80, 4))) << "facet count";
  int unlike = 0;  // fields whose reversal differs, so that the comparison shows something
  for (std::size_t at = 84; at < right.size(); at += 50) {
    for (std::size_t f = 0; f < 12; ++f) {
      const std::string value = field(right, at + 4 * f, 4);
      EXPECT_EQ(field(reversed, at + 4 * f, 4), backwards(value)) << "at byte " << at + 4 * f;
      unlike += value != backwards(value);
    }
    const std::string attribute = field(right, at + 48, 2);
    EXPECT_EQ(field(reversed, at + 48, 2), backwards(attribute)) << "attribute at " << at + 48;
    unlike += attribute != backwards(attribute);
  }
  EXPECT_GE(unlike, 3 * 4) << "each facet: its normal, two corners and its attribute";
}

}  // namespace
}  // namespace Mivo::Test
