// SPDX-License-Identifier: MIT
// Colours in binary STL: the header block, the facet attributes and where each colour comes from.

#include <gtest/gtest.h>

#include <cmath>

#include "collect/ColorRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "stl/ColorEncoding.h"
#include "support/Models.h"
#include "support/StlBytes.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::Model;
using HostModel::RenderStyle;

TEST(ColorEncodingTest, AttributesOfTheWorkedExamples) {
  struct Case {
    double r, g, b;
    std::uint16_t own, notOwn;
  };
  // 0.99998 * 31 is 30.9994 and 0.9999 * 31 is 30.9969. Plain truncation would make both 30, but
  // the first is near enough to 31 to count as full.
  const Case cases[] = {
      {1, 0, 0, 0x001F, 0x801F},        {0, 1, 0, 0x03E0, 0x83E0},
      {0, 0, 1, 0x7C00, 0xFC00},        {1, 1, 1, 0x7FFF, 0xFFFF},
      {0.5, 0.5, 0.5, 0x3DEF, 0xBDEF},  {0, 0, 0, 0x0000, 0x8000},
      {0.99998, 0, 0, 31, 0x8000 + 31}, {0.9999, 0, 0, 30, 0x8000 + 30},
      {1.5, -0.2, 0, 31, 0x8000 + 31},  // out of range: clamped
  };
  for (const Case& c : cases) {
    const Color color = Color::FromFractions(c.r, c.g, c.b);
    EXPECT_EQ(ColorToAttribute(color, true), c.own) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(ColorToAttribute(color, false), c.notOwn) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColorEncodingTest, LevelsTruncateSoOnlyAFullChannelGivesThirtyOne) {
  for (int k = 0; k <= 31; ++k)  // k/31 gives exactly k, even where the product is a hair low
    EXPECT_EQ(ColorToAttribute(Color::FromFractions(k / 31.0, 0, 0), true), k);
  // The level is component * 31 / 255, cut down: 8 gives 0.97 and so 0, 9 gives 1.09 and so 1, 254
  // gives 30.88 and so 30. Only 255 reaches 31.
  const std::pair<int, int> boundaries[] = {{0, 0},  {8, 0},    {9, 1},    {16, 1},  {17, 2},
                                            {24, 2}, {247, 30}, {254, 30}, {255, 31}};
  for (const auto& [component, level] : boundaries)
    EXPECT_EQ(ColorToAttribute(Color(0, component, 0), true), level << 5) << component;
  // Between them the level never falls and takes every value once.
  int previous = 0;
  // Red and green are zero and bit 15 is clear for an own colour, so shifting by 10 leaves just
  // the blue level.
  for (int c = 1; c <= 255; ++c) {
    const int level = ColorToAttribute(Color(0, 0, c), true) >> 10;
    EXPECT_TRUE(level == previous || level == previous + 1) << c;
    previous = level;
  }
  // A NaN counts as 0 and huge values are clamped, so only green is left, at full level. This has
  // to happen before the conversion to an integer, which C++ leaves undefined for such values.
  EXPECT_EQ(ColorToAttribute(Color::FromFractions(std::nan(""), 1e300, -1e300), true), 31 << 5);
}

// Files written with colour, read back field by field.
class ColorFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  ConsumerUnderTest run{dir / "model.stl"};
  Model model;

  BinaryStl Write() {
    model.Translate(run.Make());
    return ParseBinaryStl(ReadFile(run.path));
  }
  // Four copies of one triangle, since only the attributes matter here. The returned mesh is the
  // one in the model, so a test can still give it styles.
  HostModel::PolygonMesh& FourTriangles(const std::string& id) {
    return AddTriangles(model, id, std::vector<Triangle>(4, kUnitTriangle));
  }
  std::vector<std::uint16_t> Attributes(const BinaryStl& stl) {
    std::vector<std::uint16_t> attributes;
    for (const auto& facet : stl.facets) attributes.push_back(facet.attribute);
    return attributes;
  }
};

// The block is COLOR= and four bytes: red, green, blue, alpha. Components are clamped to a byte,
// so -5 becomes 00 and 300 becomes FF, and an alpha of 0 is kept.
TEST_F(ColorFilesTest, HeaderBlockFromThePartsStyleClampedToBytes) {
  const std::pair<Color, std::string> cases[] = {
      {Color(255, 0, 0, 255), "FF 00 00 FF"},
      {Color(0, 128, 255, 255), "00 80 FF FF"},
      {Color(0, 0, 0, 255), "00 00 00 FF"},
      {Color(-5, 300, 7, 0), "00 FF 07 00"},
  };
  for (const auto& [color, bytes] : cases) {
    // Starts each case with an empty model. Otherwise the style, mesh and part of the earlier
    // cases would still be there under the same ids.
    model = Model();
    model.Add<RenderStyle>(UTF8String("s"), color);
    FourTriangles("m");
    AddPart(model, "p", "P", {"m"}).SetRenderStyleIds(IdSet{UTF8String("s")});
    EXPECT_EQ(Write().header, ExpectedHeader("COLOR=" + Hex(bytes))) << bytes;
  }
}

TEST_F(ColorFilesTest, FacetsTakeThePolygonsStyleElseTheMeshsElseNone) {
  model.Add<RenderStyle>(UTF8String("red"), Color(255, 0, 0));
  model.Add<RenderStyle>(UTF8String("green"), Color(0, 255, 0));
  model.Add<RenderStyle>(UTF8String("blue"), Color(0, 0, 255));
  model.Add<RenderStyle>(UTF8String("unset"));  // no colour: stores nothing

  auto& red = FourTriangles("red mesh");
  // Only the first style of a set counts: the mesh is red, and green never shows in its facets.
  red.SetRenderStyleIds(IdSet{UTF8String("red"), UTF8String("green")});
  const auto blueSet = red.AddPolygonStyleSet(IdSet{UTF8String("blue")});
  // An empty set names no style, so polygon 1 falls back to the mesh's red.
  const auto emptySet = red.AddPolygonStyleSet(IdSet{});
  red.SetPolygonStyle(2, blueSet);
  red.SetPolygonStyle(1, emptySet);
  red.SetPolygonStyle(3, 99);  // past the sets: the mesh's colour

  // The mesh itself has no style, so its polygons other than the green one have no colour of their
  // own and get 0x8000.
  auto& plain = FourTriangles("plain mesh");
  plain.SetPolygonStyle(0, plain.AddPolygonStyleSet(IdSet{UTF8String("green")}));

  // A style that is named but has no stored colour gives the default black as the facet's own
  // colour, 0x0000. That differs from having no style at all, which gives 0x8000.
  auto& unknown = FourTriangles("unknown style");
  unknown.SetRenderStyleIds(IdSet{UTF8String("unset")});

  FourTriangles("no style");
  AddPart(model, "p", "P", {"red mesh", "plain mesh", "unknown style", "no style"});
  const BinaryStl stl = Write();
  EXPECT_EQ(Attributes(stl),
            (std::vector<std::uint16_t>{0x001F, 0x001F, 0x7C00, 0x001F,  // red, polygon 2 blue
                                        0x03E0, 0x8000, 0x8000, 0x8000,  // polygon 0 green
                                        0x0000, 0x0000, 0x0000, 0x0000,  // default colour, own
                                        0x8000, 0x8000, 0x8000, 0x8000}));
  // The part has no style: its first child's first style heads the file.
  EXPECT_EQ(stl.header, ExpectedHeader("COLOR=" + Hex("FF 00 00 FF")));
}

// Both the mesh and the part are red, so the option alone keeps the colour out.
TEST_F(ColorFilesTest, WithoutColourEveryAttributeIs8000AndTheHeaderPlain) {
  run.options.SetWantColor(false);
  model.Add<RenderStyle>(UTF8String("red"), Color(255, 0, 0));
  FourTriangles("m").SetRenderStyleIds(IdSet{UTF8String("red")});
  AddPart(model, "p", "P", {"m"}).SetRenderStyleIds(IdSet{UTF8String("red")});
  const BinaryStl stl = Write();
  EXPECT_EQ(Attributes(stl), std::vector<std::uint16_t>(4, 0x8000));
  EXPECT_EQ(stl.header, ExpectedHeader(""));
}

// SelectPartStyle and the style registry, on the run state itself.
class PartStyleTest : public ::testing::Test {
 protected:
  // Declared before impl, which gets a pointer to it, so it outlives impl. A test may change it
  // during the run.
  STLConsumerOptions options;
  STLConsumerImpl impl{UTF16String(UTF8String("unused.stl")), &options};
  HostModel::PolygonMesh mesh{UTF8String("mesh")};
  HostModel::GeometricSet set{UTF8String("set")};

  // The mesh and the set must be consumed before a part is selected, because a part names its
  // children only by id. No colour is stored for C, D or E.
  void SetUp() override {
    impl.BeginProcess();
    mesh.SetRenderStyleIds(IdSet{UTF8String("C"), UTF8String("D")});
    set.SetRenderStyleIds(IdSet{UTF8String("E")});
    impl.Consume(&mesh);
    impl.Consume(&set);
  }
  // Selects a part's style without writing the part. The result refers to the run's current style
  // id, which carries over from one call to the next.
  const std::string& Select(const std::vector<std::string>& children, IdSet styles = {}) {
    HostModel::Part part(UTF8String("p"), UTF16String());
    for (const auto& child : children) part.AddChild(UTF8String(child));
    part.SetRenderStyleIds(std::move(styles));
    impl.SelectPartStyle(&part);
    return impl.Colors()->currentStyleId.Str();
  }
};

TEST_F(PartStyleTest, ThePartsFirstStyleElseItsFirstChildsElseThePreviousPartsStays) {
  // Only the first child is asked. It is unknown, so the mesh behind it does not help and the id
  // stays empty.
  EXPECT_EQ(Select({"unknown", "mesh"}), "");
  EXPECT_EQ(Select({"mesh"}, IdSet{UTF8String("A"), UTF8String("B")}), "A");
  EXPECT_EQ(Select({"mesh"}), "C");
  EXPECT_EQ(Select({"set", "mesh"}), "E");
  EXPECT_EQ(Select({"unknown", "mesh"}), "E");
  EXPECT_EQ(Select({}, IdSet{UTF8String("Z")}), "E");  // no children: not consulted
}

// Three styles share one id. The second replaces the colour of the first, and the third, having
// none, leaves blue in place.
TEST_F(PartStyleTest, StylesStoreOnlySpecifiedColoursLatestWins) {
  RenderStyle first(UTF8String("s"), Color(255, 0, 0));
  RenderStyle second(UTF8String("s"), Color(0, 0, 255));
  RenderStyle unset(UTF8String("s"));
  EXPECT_EQ(impl.Consume(&first), IConsumer::ObjectReleasable);
  impl.Consume(&second);
  EXPECT_EQ(impl.Consume(&unset), IConsumer::ObjectReleasable);
  EXPECT_EQ(impl.Colors()->styleColors.at(UTF8String("s")).Blue(), 255);
  // Asking for a colour nobody stored leaves a default entry behind.
  EXPECT_EQ(impl.StyleColor(UTF8String("none")).Red(), 0);
  EXPECT_EQ(impl.Colors()->styleColors.count(UTF8String("none")), 1u);
}

TEST_F(PartStyleTest, NothingIsGatheredWithoutBinaryColourOutput) {
  RenderStyle style(UTF8String("s"), Color(255, 0, 0));
  // Either option being off is enough: no style colour is stored, and even a part with a style of
  // its own leaves the current id empty.
  for (const auto& [binary, color] : {std::pair(false, true), std::pair(true, false)}) {
    options.SetWantBinary(binary);
    options.SetWantColor(color);
    EXPECT_EQ(impl.Consume(&style), IConsumer::ObjectReleasable);
    EXPECT_EQ(Select({"mesh"}, IdSet{UTF8String("A")}), "");
  }
  EXPECT_TRUE(impl.Colors()->styleColors.empty());
}

// The block is left out, with size 0, while no style is selected and also while the selected one
// has no stored colour. Asking must not add an entry, or the next call would find one.
TEST_F(PartStyleTest, TheHeaderBlockNeedsAStoredColourAndAddsNothing) {
  std::array<char, STLConsumerImpl::kHeaderColorBlockSize> block;
  EXPECT_EQ(impl.HeaderColorBlock(block), 0u);
  Select({"mesh"});
  EXPECT_EQ(impl.HeaderColorBlock(block), 0u);
  EXPECT_TRUE(impl.Colors()->styleColors.empty());
  impl.StyleColor(UTF8String("C"));  // a default entry counts
  // Six characters and four colour bytes. A default colour is opaque black.
  ASSERT_EQ(impl.HeaderColorBlock(block), 10u);
  EXPECT_EQ(std::string(block.data(), 10), "COLOR=" + Hex("00 00 00 FF"));
}

}  // namespace
}  // namespace Mivo::Test
