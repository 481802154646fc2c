// SPDX-License-Identifier: MIT
// The translator's host side on its own: the host model built from a neutral one, the check of
// each part, and the report that a worker hands its supervisor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "consumer/STLConsumer.h"
#include "hostmodel/Model.h"
#include "translate/building/ModelBuilder.h"
#include "translate/building/Units.h"
#include "translate/report/PartCheck.h"
#include "translate/report/Report.h"

namespace Mivo::Translate {
namespace {

// The unit cube, its facets wound counter-clockwise seen from outside.
const std::vector<double> kCorners = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                      0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// Twelve triangles, two to a side, each three indices into kCorners, where corner i starts at
// element 3 * i. The last one, {3, 4, 7}, is half of the side at x = 0; the tests drop it to open
// the cube.
const std::vector<std::uint32_t> kFacets = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                            1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

// A mesh of the given facets of the cube, under one instance each time it is listed.
ImportedModel Cube(std::vector<std::uint32_t> facets = kFacets,
                   std::vector<Transform> placements = {Transform()}) {
  ImportedModel model;
  ImportedMesh mesh;
  model.Assign(mesh.positions, kCorners);
  model.Assign(mesh.corners, facets);
  // One count of 3 for each triangle, so the number of indices must be a multiple of three: a
  // remainder would be lost in the division and the counts would no longer add up to the corners.
  model.Assign(mesh.cornerCounts, std::vector<std::uint32_t>(facets.size() / 3, 3));
  model.meshes.push_back(std::move(mesh));
  for (std::size_t i = 0; i < placements.size(); ++i) {
    ImportedInstance instance;
    instance.name = "Cube " + std::to_string(i);
    instance.toFile = placements[i];
    // Every instance names the same mesh, so the placements differ only in their transform and
    // name.
    instance.meshes = {0};
    model.instances.push_back(std::move(instance));
  }
  return model;
}

// What the plug-in asks of the host, as the translator sets it up (one file per part).
class HostSide : public ::testing::Test {
 protected:
  // The consumer is given the address of options_, which is therefore declared before it: members
  // are destroyed in reverse order, so the consumer goes first.
  HostSide() {
    options_.SetFileSaveMode(STLConsumerOptions::FilePerPart);
    consumer_ = std::make_unique<STLConsumer>(UTF16String(UTF8String("unused.stl")), &options_);
  }
  ModelSummary Build(const ImportedModel& imported, const Transform& fileToOutput = Transform()) {
    return BuildModel(imported, *consumer_->CustomizedServices(), fileToOutput, "dir/in.obj",
                      model_);
  }

  STLConsumerOptions options_;
  std::unique_ptr<STLConsumer> consumer_;
  HostModel::Model model_;
};

// Triangles are counted for each placement, not for each mesh: the one mesh of 11 facets, placed
// twice, makes 22.
TEST_F(HostSide, EachInstanceCountsTheTrianglesHandedToThePlugIn) {
  std::vector<std::uint32_t> open(kFacets.begin(), kFacets.end() - 3);
  const ModelSummary summary = Build(Cube(open, {Transform(), Transform::Scale(2)}));
  ASSERT_EQ(summary.instances.size(), 2u);
  EXPECT_EQ(summary.instances[0].triangles, 11u);
  EXPECT_EQ(summary.instances[1].triangles, 11u);
  EXPECT_EQ(summary.facets.triangles, 22u);
  EXPECT_EQ(summary.instances[1].name, "Cube 1");
}

// An edge is open when a single facet uses it and crowded when more than two do. Without {3, 4, 7}
// the edges 3-4, 4-7 and 7-3 keep one facet each, hence the 3 open edges of the second case. The
// facet {0, 1, 1} uses 0-1 twice, and its edge from 1 to itself counts as neither open nor
// crowded.
TEST_F(HostSide, TheCheckTellsClosedOpenCrowdedAndDegenerateParts) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> facets;
    std::uint64_t open, crowded, degenerate;
    bool closed;
  };
  std::vector<std::uint32_t> crowded = kFacets;
  crowded.insert(crowded.end(), {0, 2, 6});  // a third facet on 0-2 and 2-6, and 6-0 open
  std::vector<std::uint32_t> degenerate = kFacets;
  degenerate.insert(degenerate.end(), {0, 1, 1});  // no area, and 0-1 on four facets
  const Case cases[] = {
      {"closed", kFacets, 0, 0, 0, true},
      {"open", std::vector<std::uint32_t>(kFacets.begin(), kFacets.end() - 3), 3, 0, 0, false},
      {"crowded", crowded, 1, 2, 0, false},
      {"degenerate", degenerate, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    // A model for each case, instead of the fixture's model_, so that nothing built for one case
    // is there in the next.
    HostModel::Model model;
    const ModelSummary summary =
        BuildModel(Cube(c.facets), *consumer_->CustomizedServices(), Transform(), "in", model);
    const PartCheck check = CheckPart(summary.instances.at(0), false);
    EXPECT_EQ(check.openEdges, c.open) << c.what;
    EXPECT_EQ(check.crowdedEdges, c.crowded) << c.what;
    EXPECT_EQ(check.degenerate, c.degenerate) << c.what;
    EXPECT_EQ(check.Closed(), c.closed) << c.what;
    // The volume is compared for the closed case only, since a surface with gaps or extra facets
    // bounds no definite one.
    if (c.closed) {
      EXPECT_NEAR(check.volume, 1.0, 1e-12) << c.what;
    }
    FileReport report;
    report.checks.push_back(check);
    EXPECT_EQ(report.CheckFailed(), !c.closed || c.degenerate > 0) << c.what;
  }
}

TEST_F(HostSide, AMirroringTransformKeepsThePartOutsideOut) {
  // Negating x gives the combined transform a negative determinant, -27, which turns every facet
  // inside out. Unless the build reversed the corner order to make up for it, the volume would
  // come out as -27.
  const Transform mirror{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  const ModelSummary summary = Build(Cube(), Transform::Scale(3) * mirror);
  const PartCheck check = CheckPart(summary.instances.at(0), false);
  EXPECT_TRUE(check.Closed());
  EXPECT_NEAR(check.volume, 27.0, 1e-9);  // positive: wound counter-clockwise from outside
}

TEST_F(HostSide, FacetsWithACornerThatIsNotFiniteAreLeftOutAndCounted) {
  ImportedModel model = Cube();
  std::vector<double> corners = kCorners;
  corners[0] = std::numeric_limits<double>::infinity();  // corner 0, in five facets
  model.Assign(model.meshes[0].positions, corners);
  const ModelSummary summary = Build(model);
  // The count is of facets, not of corners: one bad coordinate costs five facets, and the other 7
  // of the 12 are still built without an exception.
  EXPECT_EQ(summary.facets.nonFinite, 5u);
  EXPECT_EQ(summary.facets.triangles, 7u);
  EXPECT_EQ(summary.instances.at(0).triangles, 7u);
}

TEST_F(HostSide, AMeshWhosePolygonsNameMissingVerticesIsRefused) {
  std::vector<std::uint32_t> facets = kFacets;
  facets.back() = 8;  // one past the last corner
  EXPECT_THROW(Build(Cube(facets)), std::runtime_error);
  ImportedModel uneven = Cube();
  // Here the indices are all good but the counts are not: 11 polygons of three account for 33 of
  // the 36 corners.
  uneven.Assign(uneven.meshes[0].cornerCounts, std::vector<std::uint32_t>(11, 3));
  EXPECT_THROW(Build(uneven), std::runtime_error);
}

TEST(Units, SpellingsAndScales) {
  for (const char* name : {"mm", "cm", "m", "in", "ft"})
    EXPECT_STREQ(UnitName(*UnitNamed(name)), name);
  // An unknown spelling gives an empty result, not an exception, so callers must test it before
  // taking the unit out.
  EXPECT_FALSE(UnitNamed("yd"));
  EXPECT_DOUBLE_EQ(MetresPer(UnitInch), 0.0254);
  EXPECT_EQ(UnitNameOf(0.3048), "ft");
}

FileReport SampleReport() {
  FileReport report;
  // The quotes in the name make the JSON writer escape them and the reader undo it.
  report.input = "models/a \"b\".obj";
  report.status = FileReport::Status::Written;
  // The second file has no size, so that the tests see a missing value stay missing instead of
  // turning into 0.
  report.files = {{"out/a_Left.stl", "Left", 12, 684}, {"standard output", "", 3, std::nullopt}};
  report.units = "model unit 1 m, written in mm (x1000)";
  report.axes = "model y up, written z up";
  report.deviation = 0.0975;
  report.tolerance = 0.1;
  report.warnings = {"left out: 2 lines: STL holds only facets"};
  PartCheck check;
  check.name = "out/a_Left.stl";
  check.facets = 11;
  check.openEdges = 3;
  check.volume = 0.8333;
  report.checks = {check};
  report.volumeUnit = "mm^3";
  report.seconds = 0.25;
  report.peakMemoryBytes = 123456789;
  return report;
}

TEST(Report, ComesBackFromItsJsonWhole) {
  const FileReport sent = SampleReport();
  const std::string text = ToJson(sent);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const FileReport got = FromJson(text);
  EXPECT_EQ(got.input, sent.input);
  EXPECT_EQ(got.status, FileReport::Status::Written);
  ASSERT_EQ(got.files.size(), 2u);
  EXPECT_EQ(got.files[0].part, "Left");
  EXPECT_EQ(got.files[0].bytes, std::optional<std::uint64_t>(684));
  EXPECT_EQ(got.files[1].bytes, std::nullopt);
  EXPECT_EQ(got.units, sent.units);
  EXPECT_EQ(got.axes, sent.axes);
  // Compared exactly, without a tolerance: the JSON must carry enough digits for 0.0975 to come
  // back as the same double.
  EXPECT_EQ(got.deviation, sent.deviation);
  EXPECT_EQ(got.warnings, sent.warnings);
  ASSERT_EQ(got.checks.size(), 1u);
  EXPECT_EQ(got.checks[0].openEdges, 3u);
  // This follows from the check's three open edges, so it holds only if the checks themselves came
  // through.
  EXPECT_TRUE(got.CheckFailed());
  EXPECT_EQ(got.peakMemoryBytes, sent.peakMemoryBytes);
  // The text that people read is the same from either.
  std::ostringstream before, after;
  PrintFileReport(before, sent);
  PrintFileReport(after, got);
  EXPECT_EQ(before.str(), after.str());
  // Without a byte count the line gives the facets alone; with one, as below, the size follows
  // them.
  EXPECT_NE(before.str().find("wrote standard output (3 facets)\n"), std::string::npos);
  EXPECT_NE(before.str().find("wrote out/a_Left.stl (12 facets, 684 bytes)\n"), std::string::npos);
}

TEST(Report, EveryCutOrDamagedAnswerIsRefused) {
  const std::string text = ToJson(SampleReport());
  // Every proper prefix is tried, from the empty text to the one that lacks just the last
  // character, so even the loss of the closing brace must be noticed.
  for (std::size_t size = 0; size < text.size(); ++size)
    EXPECT_THROW(FromJson(text.substr(0, size)), std::runtime_error) << size;
  std::string wrongStatus = text;
  // The length 9 is that of the word with its two quotes; the quotes also keep the search from
  // stopping at "written" inside the units or axes text. The result is still well-formed JSON, so
  // the value itself has to be checked.
  wrongStatus.replace(wrongStatus.find("\"written\""), 9, "\"writ\"");
  EXPECT_THROW(FromJson(wrongStatus), std::runtime_error);
  std::string wrongType = text;
  // Only the first file has 12 facets, the check has 11, so this puts a string where that file's
  // number belongs.
  wrongType.replace(wrongType.find("\"facets\":12"), 11, "\"facets\":\"x\"");
  EXPECT_THROW(FromJson(wrongType), std::runtime_error);
}

}  // namespace
}  // namespace Mivo::Translate
