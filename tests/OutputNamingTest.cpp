// SPDX-License-Identifier: MIT
// Where each part's file goes.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {u"Top/Left", u"Top_Left"},           {u"..\\..\\etc", u".._.._etc"},
      {std::u16string(u"a\0b", 3), u"a_b"}, {u"tab\there\nnew\x7f", u"tab_here_new_"},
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
  EXPECT_EQ(make("bracket"), "bracket_2");      // would collide on a case-insensitive disk
  EXPECT_EQ(make("Bracket_1"), "Bracket_1_1");  // literally an earlier answer
  EXPECT_EQ(make("Bracket"), "Bracket_3");
  EXPECT_EQ(make("Bolt"), "Bolt");
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// Part names whose files would be longer than the directory allows: each is cut on a character
// boundary, keeps the joint and the extension, and no two parts share a file, whatever the case.
// The output is "model.stl", so "model_" and ".stl" leave 245 of 255 bytes to the name.
struct LongNameCase {
  const char* label;
  std::vector<std::string> parts;
  std::vector<std::string> names;  // expected, between "model_" and ".stl"
};

TEST(OutputNamingTest, LongPartNamesAreCutToFitAndStayApart) {
  TempDir dir;
  ASSERT_EQ(::pathconf(dir.Path().c_str(), _PC_NAME_MAX), 255) << "the table assumes 255 bytes";
  const std::string a300(300, 'a'), a245(245, 'a'), a243(243, 'a');
  const LongNameCase cases[] = {
      {"letters", {a300}, {a245}},
      {"fits as it is", {a245}, {a245}},
      {"three-byte characters", {Repeat("部", 84)}, {Repeat("部", 81)}},
      {"four-byte characters", {Repeat("😀", 70)}, {Repeat("😀", 61)}},
      {"two bytes across the cut", {"aa" + Repeat("é", 150)}, {"aa" + Repeat("é", 121)}},
      // A repeat is cut further to make room for its counter; a cut name is taken like any.
      {"repeated", {a300, a300, a300}, {a245, a243, a243 + "_1"}},
      {"differing in case", {a300, std::string(300, 'A')}, {a245, std::string(243, 'A')}},
      {"a short name equal to a cut one", {a300, a245}, {a245, std::string(243, 'a')}},
      {"separators made safe first", {Repeat("a/", 150)}, {Repeat("a_", 122) + "a"}},
  };
  for (const LongNameCase& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueName names;
    names.SetDelimiter(UTF16String(UTF8String("_")));
    std::vector<std::string> got;
    for (const std::string& part : c.parts) {
      const std::string path =
          PartFilePath(UTF8String(dir / "model.stl"), UTF16String(UTF8String(part)), names).Str();
      const std::string prefix = dir / "model_";
      ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
      ASSERT_EQ(path.substr(path.size() - 4), ".stl") << path;
      got.push_back(path.substr(prefix.size(), path.size() - prefix.size() - 4));
    }
    EXPECT_EQ(got, c.names);
  }
}

// Through the consumer the cut names are real files, one for each part.
TEST(OutputNamingTest, LongPartNamesAreWrittenAsFiles) {
  TempDir dir;
  ConsumerUnderTest run(dir / "model.stl");
  run.options.SetFileSaveMode(STLConsumerOptions::FilePerPart);
  HostModel::Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  const std::vector<std::string> parts = {std::string(300, 'x'), Repeat("部", 84),
                                          std::string(300, 'x'), std::string(300, 'X')};
  for (std::size_t i = 0; i < parts.size(); ++i)
    AddPart(model, "p" + std::to_string(i), parts[i], {"m"});
  model.Translate(run.Make());
  const std::vector<std::string> files = ListDir(dir.Path());
  EXPECT_EQ(files.size(), parts.size());
  for (const std::string& file : files) EXPECT_LE(file.size(), 255u) << file;
}

// An output name that leaves no room for any part name is refused when the file is opened.
TEST(OutputNamingTest, OutputNameWithoutRoomForAPartIsRefused) {
  TempDir dir;
  UniqueName names;
  names.SetDelimiter(UTF16String(UTF8String("_")));
  const std::string output = dir / (std::string(251, 'm') + ".stl");
  const std::string path =
      PartFilePath(UTF8String(output), UTF16String(UTF8String("Bolt")), names).Str();
  EXPECT_EQ(path, dir / (std::string(251, 'm') + "_Bolt.stl"));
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
