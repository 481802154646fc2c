// SPDX-License-Identifier: MIT
// Gathering each file's meshes from the stream: ids, sets, parts and the file object.

#include <gtest/gtest.h>

#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "support/Models.h"
#include "support/StlBytes.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::File;
using HostModel::GeometricSet;
using HostModel::Part;
using HostModel::PolygonMesh;

// Drives the run state directly, so that the counters are in sight.
class GeometryCollectionTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: path is built from dir, and impl takes path and
  // the address of options. The order of these four must therefore stay, and options outlives impl
  // because it is destroyed after it.
  TempDir dir;
  STLConsumerOptions options;
  std::string path = dir / "model.stl";
  STLConsumerImpl impl{UTF16String(UTF8String(path)), &options};
  // Owns each object until the test ends. Consume answers ObjectRetained for meshes and sets, and
  // a part consumed later finds them by id, so none may die earlier.
  std::vector<std::unique_ptr<IModelObject>> objects;

  // Each test starts inside a run; one that needs the state outside a run calls EndProcess first.
  void SetUp() override { impl.BeginProcess(); }

  // A mesh of n triangles, all at x = tag, so each file shows which meshes it holds.
  PolygonMesh& Mesh(const std::string& id, int tag, int n = 1) {
    auto mesh = std::make_unique<PolygonMesh>(UTF8String(id));
    for (int i = 0; i < n; ++i) {
      // Triangles share no vertices, so n = 3 gives nine of them. All three corners have x = tag,
      // which lets Tags read just the first corner.
      const auto a = mesh->AddVertex(tag, 0, 0), b = mesh->AddVertex(tag, 1, 0),
                 c = mesh->AddVertex(tag, 0, 1);
      mesh->AddPolygon({a, b, c});
    }
    return Keep(std::move(mesh));
  }
  // Takes ownership of the raw pointer. Children are only ids, so they may name objects that
  // arrive later or never.
  template <class T>
  T& Container(T* object, const std::vector<std::string>& children) {
    for (const auto& child : children) object->AddChild(UTF8String(child));
    return Keep(std::unique_ptr<T>(object));
  }
  GeometricSet& Set(const std::string& id, const std::vector<std::string>& children) {
    return Container(new GeometricSet(UTF8String(id)), children);
  }
  Part& PartOf(const std::vector<std::string>& children, const std::string& name = "P") {
    return Container(new Part(UTF8String("part"), UTF16String(UTF8String(name))), children);
  }
  File& FileOf(const std::vector<std::string>& children) {
    return Container(new File(UTF8String("file")), children);
  }
  template <class T>
  T& Keep(std::unique_ptr<T> object) {
    // The reference is taken before the move empties the pointer. It stays valid as the vector
    // grows, because only the pointers move, not the objects.
    T& kept = *object;
    objects.push_back(std::move(object));
    return kept;
  }
  // The x tags of the facets in the file at path, in order.
  std::vector<float> Tags(const std::string& at) {
    std::vector<float> tags;
    for (const auto& facet : ParseBinaryStl(ReadFile(at)).facets)
      tags.push_back(facet.corners[0][0]);
    return tags;
  }
};

TEST_F(GeometryCollectionTest, MeshesAndSetsAreOnlyRegistered) {
  EXPECT_EQ(impl.Consume(&Mesh("m", 1)), IConsumer::ObjectRetained);
  EXPECT_EQ(impl.Consume(&Set("s", {"m"})), IConsumer::ObjectRetained);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
  EXPECT_TRUE(impl.AddMeshById(UTF8String("m")));
  // The id of a set is not found among the meshes, and the failed call leaves the selection at the
  // one mesh added above.
  EXPECT_FALSE(impl.AddMeshById(UTF8String("s")));
  EXPECT_EQ(impl.Geometry()->selectedMeshes.size(), 1u);
}

TEST_F(GeometryCollectionTest, ChildOrderRepeatsAndSetsOneLevelDeep) {
  // Children are looked up when the part arrives, not when the set does, so this set still yields
  // b and a.
  impl.Consume(&Set("early", {"b", "a"}));  // before its meshes
  impl.Consume(&Mesh("a", 1));
  impl.Consume(&Mesh("b", 2));
  impl.Consume(&Mesh("c", 3));
  // Mesh c can be reached only through a set within a set. Its tag 3 must be missing from the
  // facets.
  impl.Consume(&Set("inner", {"c"}));
  impl.Consume(&Set("outer", {"inner", "a"}));
  EXPECT_EQ(impl.Consume(&PartOf({"a", "early", "dangling", "a", "outer"})),
            IConsumer::ObjectReleasable);
  // a; the set's b, a; nothing for the dangling id; a again; of outer only a, not inner's c.
  EXPECT_EQ(Tags(path), (std::vector<float>{1, 2, 1, 1, 1}));
  EXPECT_EQ(impl.FilesWritten(), 1);
  // The selection is emptied once the part is written, or its meshes would turn up in the next
  // part's file.
  EXPECT_TRUE(impl.Geometry()->selectedMeshes.empty());
}

TEST_F(GeometryCollectionTest, ALaterMeshWithTheSameIdReplacesTheEarlier) {
  impl.Consume(&Mesh("m", 1));
  // Three facets tell replacing from adding: had both meshes been kept, four would be written, one
  // of them with tag 1.
  impl.Consume(&Mesh("m", 2, 3));
  impl.Consume(&PartOf({"m"}));
  EXPECT_EQ(Tags(path), (std::vector<float>{2, 2, 2}));
}

TEST_F(GeometryCollectionTest, AMeshArrivingAfterItsPartIsNotInItsFile) {
  impl.Consume(&Mesh("a", 1));
  // The file is written during this call, while "late" is still an unknown id that is passed over.
  impl.Consume(&PartOf({"a", "late"}));
  impl.Consume(&Mesh("late", 2));
  EXPECT_EQ(Tags(path), (std::vector<float>{1}));
}

TEST_F(GeometryCollectionTest, APartWithoutChildrenOrMeshesWritesNothing) {
  // The set is known but its only child is not, so the second part below has a child that resolves
  // and still no mesh.
  impl.Consume(&Set("deep", {"s2"}));
  EXPECT_EQ(impl.Consume(&PartOf({})), IConsumer::ObjectReleasable);
  EXPECT_EQ(impl.Consume(&PartOf({"deep", "unknown"})), IConsumer::ObjectReleasable);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(impl.FilesWritten(), 0);
}

TEST_F(GeometryCollectionTest, TheFileObjectWritesItsOwnMeshesOnlyIfNoFileWasWritten) {
  options.SetFileSaveMode(STLConsumerOptions::FilePerPart);
  impl.Consume(&Mesh("a", 1));
  impl.Consume(&Mesh("b", 2));
  impl.Consume(&Set("s", {"b"}));
  impl.Consume(&PartOf({"nothing"}));  // yields no file, so does not count
  // "part" is the id of the part above, neither a mesh nor a set, and adds nothing. Then a gives
  // tag 1 and s gives b, tag 2. The name stays model.stl even with a file per part.
  EXPECT_EQ(impl.Consume(&FileOf({"part", "a", "s"})), IConsumer::ObjectReleasable);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});  // plain path
  EXPECT_EQ(Tags(path), (std::vector<float>{1, 2}));
  EXPECT_EQ(impl.FilesWritten(), 1);

  // The count is already 1, so a second file object writes nothing.
  impl.Consume(&FileOf({"a"}));
  EXPECT_EQ(impl.FilesWritten(), 1);
}

TEST_F(GeometryCollectionTest, FilesWrittenOutlivesTheRun) {
  impl.Consume(&Mesh("a", 1));
  impl.Consume(&PartOf({"a"}));
  impl.Consume(&PartOf({"a"}));  // single file: replaces the first, counts again
  EXPECT_EQ(impl.FilesWritten(), 2);
  impl.EndProcess();
  impl.BeginProcess();
  EXPECT_TRUE(impl.Geometry()->meshes.empty());
  impl.Consume(&Mesh("a", 1));
  // With the old file gone, any write by the file object would show. The count of 2 carried over
  // from the first run holds it back, although mesh a is registered again.
  std::remove(path.c_str());
  impl.Consume(&FileOf({"a"}));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(impl.FilesWritten(), 2);
}

TEST_F(GeometryCollectionTest, CallsOutsideARunAndNullObjectsAreIgnored) {
  impl.EndProcess();
  // A second EndProcess without a run must do no harm.
  impl.EndProcess();
  // The answers are the same as inside a run, so the host keeps or releases objects alike in both
  // cases.
  EXPECT_EQ(impl.Consume(&Mesh("a", 1)), IConsumer::ObjectRetained);
  EXPECT_EQ(impl.Consume(&PartOf({"a"})), IConsumer::ObjectReleasable);
  EXPECT_EQ(impl.Consume(&FileOf({"a"})), IConsumer::ObjectReleasable);
  impl.BeginProcess();
  // A bare nullptr would fit several overloads of Consume; the cast picks the one under test.
  EXPECT_EQ(impl.Consume(static_cast<IPolygonMesh*>(nullptr)), IConsumer::ObjectRetained);
  EXPECT_EQ(impl.Consume(static_cast<IGeometricSet*>(nullptr)), IConsumer::ObjectRetained);
  EXPECT_EQ(impl.Consume(static_cast<IPart*>(nullptr)), IConsumer::ObjectReleasable);
  EXPECT_EQ(impl.Consume(static_cast<IFile*>(nullptr)), IConsumer::ObjectReleasable);
  EXPECT_EQ(impl.Consume(static_cast<IRenderStyle*>(nullptr)), IConsumer::ObjectReleasable);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

TEST_F(GeometryCollectionTest, BeginProcessTwiceStartsEmpty) {
  impl.Consume(&Mesh("a", 1));
  // No EndProcess comes between. The new run still drops mesh a, so the part below finds no mesh
  // and no file is counted.
  impl.BeginProcess();
  EXPECT_TRUE(impl.Geometry()->meshes.empty());
  impl.Consume(&PartOf({"a"}));
  EXPECT_EQ(impl.FilesWritten(), 0);
}

}  // namespace
}  // namespace Mivo::Test
