// The writing thread of an output file: buffers reach the stream whole and in order, a finisher
// runs on each just before it is written, and a finisher's exception reaches the caller.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "stl/WriteBehind.h"

namespace Mivo::Test {
namespace {

struct Stream {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::string Contents() {
    std::fflush(file.get());
    std::rewind(file.get());
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
      bytes.append(chunk, n);
    return bytes;
  }
};

// Each buffer's finisher upper-cases it, so the file shows that it ran before the write.
struct Upper {
  std::vector<std::string>* buffers;
  int throwAt = -1;
  int calls = 0;
  static void Finish(void* self, int buffer) {
    auto& upper = *static_cast<Upper*>(self);
    if (upper.calls++ == upper.throwAt) throw std::runtime_error("finisher failed");
    for (char& c : (*upper.buffers)[buffer]) c = static_cast<char>(c - 'a' + 'A');
  }
};

TEST(WriteBehindTest, BuffersArriveFinishedAndInOrder) {
  Stream stream;
  ASSERT_TRUE(stream.file);
  std::vector<std::string> buffers(2);
  Upper upper{&buffers};
  std::string expected;
  {
    WriteBehind writer(stream.file.get());
    ASSERT_TRUE(writer.Running());
    for (int i = 0; i < 200; ++i) {
      std::string& buffer = buffers[i % 2];  // free again: the last Hand waited for its write
      buffer.assign(1000 + i, static_cast<char>('a' + i % 26));
      expected += std::string(buffer.size(), static_cast<char>('A' + i % 26));
      writer.Hand(buffer.data(), buffer.size(), BufferFinisher{&Upper::Finish, &upper}, i % 2);
    }
    EXPECT_EQ(writer.Finish(), 0);
  }
  EXPECT_EQ(upper.calls, 200);
  EXPECT_EQ(stream.Contents(), expected);
}

TEST(WriteBehindTest, AFinishersExceptionReachesTheCallerAndStopsTheWrites) {
  Stream stream;
  std::vector<std::string> buffers = {"abc", "def"};
  Upper upper{&buffers, 1};
  WriteBehind writer(stream.file.get());
  const BufferFinisher finisher{&Upper::Finish, &upper};
  writer.Hand(buffers[0].data(), 3, finisher, 0);
  writer.Hand(buffers[1].data(), 3, finisher, 1);  // its finisher throws on the thread
  EXPECT_THROW(writer.Hand(buffers[0].data(), 3, finisher, 0), std::runtime_error);
  EXPECT_EQ(writer.Finish(), 0);  // thrown once; nothing else went wrong
  EXPECT_EQ(stream.Contents(), "ABC");
}

}  // namespace
}  // namespace Mivo::Test
