// Where each part's file goes.

#include <gtest/gtest.h>

#include "collect/OutputNaming.h"
#include "host/UniqueName.h"
#include "support/Models.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

struct PathCase {
  const char* outputPath;
  const char* name;
  const char* expected;
};

TEST(OutputNamingTest, PartPathsInsertTheNameBeforeTheExtension) {
  const PathCase cases[] = {
      {"C:/out/model.stl", "Bracket", "C:/out/model_Bracket.stl"},
      {"C:/out/model.stl.bak", "Bracket", "C:/out/model_Bracket.stl.bak"},
      {"out/model.stl.stl", "Bracket", "out/model_Bracket.stl.stl"},  // the first of two
      // A ".stl" in a directory name does not count: the file stays in its directory.
      {"C:/out/set.stl/model.stl", "Bracket", "C:/out/set.stl/model_Bracket.stl"},
      {"C:\\out\\set.stl\\model.stl", "Bracket", "C:\\out\\set.stl\\model_Bracket.stl"},
      {"out/set.stl/model", "Bracket", "out/set.stl/model_Bracket"},
      // Without ".stl" every part would overwrite one file: the name goes at the end.
      {"C:/out/model", "Bracket", "C:/out/model_Bracket"},
      {"model", "Bracket", "model_Bracket"},
      // The extension in any case.
      {"OUT/MODEL.STL", "Bracket", "OUT/MODEL_Bracket.STL"},
      {"out/model.Stl", "Bracket", "out/model_Bracket.Stl"},
      {"out/model.st", "Bracket", "out/model.st_Bracket"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(PartOutputPath(UTF8String(c.outputPath), UTF8String(c.name)).Str(), c.expected)
        << c.outputPath;
}

TEST(OutputNamingTest, PartNamesCannotLeaveTheDirectoryOrCutThePath) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Top/Left", u"Top_Left"},
      {u"..\\..\\etc", u".._.._etc"},
      {std::u16string(u"a\0b", 3), u"a_b"},
      {u"tab\there\nnew\x7f", u"tab_here_new_"},
      {u"Grüße 部品", u"Grüße 部品"},
  };
  for (const auto& [name, safe] : cases)
    EXPECT_EQ(FileNameSafePartName(UTF16String(name)).Str(), safe);
}

TEST(OutputNamingTest, UniqueNamesNeverRepeatAndIgnoreCase) {
  UniqueName names;
  names.SetDelimiter(UTF16String(UTF8String("_")));
  const auto make = [&](const char* name) {
    return UTF8String(names.MakeUniqueName(UTF16String(UTF8String(name)))).Str();
  };
  EXPECT_EQ(make("Bracket"), "Bracket");
  EXPECT_EQ(make("Bracket"), "Bracket_1");
  EXPECT_EQ(make("bracket"), "bracket_2");  // would collide on a case-insensitive disk
  EXPECT_EQ(make("Bracket_1"), "Bracket_1_1");  // literally an earlier answer
  EXPECT_EQ(make("Bracket"), "Bracket_3");
  EXPECT_EQ(make("Bolt"), "Bolt");
}

// Through the consumer: both modes, repeated names, parts that yield nothing.
class PartFilesTest : public ::testing::Test {
 protected:
  TempDir dir;

  std::vector<std::string> Run(const std::string& outputName, STLConsumerOptions::OutputType mode) {
    ConsumerUnderTest run(dir / outputName);
    run.options.SetFileSaveMode(mode);
    HostModel::Model model;
    AddTriangles(model, "m", {kUnitTriangle});
    AddPart(model, "p1", "Bracket", {"m"});
    AddPart(model, "p2", "Empty", {"nothing"});
    AddPart(model, "p3", "Bracket", {"m"});
    AddPart(model, "p4", "Empty", {"m"});
    AddPart(model, "p5", "Top/Left", {"m"});
    model.Add<HostModel::File>(UTF8String("f"));
    model.Translate(run.Make());
    return ListDir(dir.Path());
  }
};

TEST_F(PartFilesTest, FilePerPartWritesOneFileForEachPartWithMeshes) {
  EXPECT_EQ(Run("model.stl", STLConsumerOptions::FilePerPart),
            (std::vector<std::string>{"model_Bracket.stl", "model_Bracket_1.stl",
                                      "model_Empty_1.stl", "model_Top_Left.stl"}));
}

TEST_F(PartFilesTest, SingleFileWritesThePlainPathForEveryPart) {
  EXPECT_EQ(Run("model.stl", STLConsumerOptions::SingleFile),
            std::vector<std::string>{"model.stl"});
}

TEST_F(PartFilesTest, AnUnknownModeWritesThePlainPath) {
  EXPECT_EQ(Run("model.stl", static_cast<STLConsumerOptions::OutputType>(2)),
            std::vector<std::string>{"model.stl"});
}

}  // namespace
}  // namespace Mivo::Test
