// SPDX-License-Identifier: MIT
// The writers start no thread of their own: the process's threads are counted from inside the
// host's calls while a file many output buffers long is written.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "bench/BenchMesh.h"
#include "consumer/STLConsumer.h"
#include "support/ForwardingMesh.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

// The entries of /proc/self/task, one for each thread of the process; -1 when unreadable.
int ThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

// Counts the threads at every kEvery-th position the writer asks for.
class ThreadCountingMesh final : public ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  static constexpr long kEvery = 5000;

  Vector VertexPosition(std::uint32_t index) const override {
    if (calls_++ % kEvery == 0) {
      ++samples;
      most = std::max(most, ThreadCount());
    }
    return inner_.VertexPosition(index);
  }

  mutable int samples = 0;
  mutable int most = 0;

 private:
  mutable long calls_ = 0;
};

struct Form {
  const char* name;
  bool binary;
  friend void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }
};

class WriterThreadsTest : public testing::TestWithParam<Form> {};

TEST_P(WriterThreadsTest, NoThreadIsStartedWhileWriting) {
  const int before = ThreadCount();
  if (before < 1) GTEST_SKIP() << "no /proc/self/task to count threads in";
  // Some forty output buffers of binary records, many more as text.
  constexpr std::uint32_t kFacets = 200000;
  Bench::StripModel model(kFacets);
  ThreadCountingMesh mesh(model.Mesh());
  TempDir dir;
  STLConsumerOptions options;
  options.SetWantBinary(GetParam().binary);
  STLConsumer consumer(UTF16String(UTF8String(dir / "strip.stl")), &options);
  consumer.BeginProcess(nullptr, nullptr);
  consumer.Consume(&mesh);
  consumer.Consume(&model.Part());
  consumer.EndProcess();

  // Three positions a facet, each asked once.
  EXPECT_EQ(mesh.samples, static_cast<int>(3 * kFacets / ThreadCountingMesh::kEvery));
  EXPECT_EQ(mesh.most, before);
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_TRUE(FileExists(dir / "strip.stl"));
}

INSTANTIATE_TEST_SUITE_P(Forms, WriterThreadsTest,
                         testing::Values(Form{"Binary", true}, Form{"Ascii", false}),
                         [](const testing::TestParamInfo<Form>& info) { return info.param.name; });

}  // namespace
}  // namespace Mivo::Test
