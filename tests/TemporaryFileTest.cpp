// SPDX-License-Identifier: MIT
// The temporary files of a replacement: unnamed where the file system allows, otherwise under
// names nobody can foretell; private and close-on-exec either way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "output/Descriptor.h"
#include "output/TemporaryFile.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

struct Opened {
  bool closeOnExec;
  mode_t mode;
};

// The mask 07777 drops the file type bits and keeps the permissions with setuid, setgid and
// sticky, so a stray special bit also fails a comparison with 0600. fstat is checked with EXPECT
// because a fatal assertion cannot be used in a function that returns a value.
Opened Inspect(int fd) {
  struct stat info;
  EXPECT_EQ(::fstat(fd, &info), 0);
  return {(::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, info.st_mode & 07777};
}

TEST(TemporaryFileTest, NamedFilesArePrivateAndNeverRepeat) {
  TempDir dir;
  const Descriptor dirFd(::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // ".model.stl." + 16 hexadecimal digits + ".tmp"
  const auto wellFormed = [](const std::string& name) {
    const std::string head = ".model.stl.", tail = ".tmp";
    // For model.stl the length must be 11 + 16 + 4 = 31. The search for a non-hexadecimal
    // character starts at 11 and must stop at 27, the dot of the tail, so all sixteen digits are
    // checked and upper case is refused.
    return name.size() == head.size() + 16 + tail.size() &&
           name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           name.find_first_not_of("0123456789abcdef", head.size()) == name.size() - tail.size();
  };
  // A set drops duplicates, so 200 entries at the end prove that no name came twice.
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    std::string name;
    const Descriptor file(CreateNamedTemporaryFile(dirFd.Get(), "model.stl", name));
    ASSERT_TRUE(file) << std::strerror(errno);
    EXPECT_TRUE(wellFormed(name)) << name;
    const Opened opened = Inspect(file.Get());
    EXPECT_TRUE(opened.closeOnExec);
    EXPECT_EQ(opened.mode, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 200u);
  // The files outlast their descriptors, which go out of scope on each round.
  EXPECT_EQ(ListDir(dir.Path()).size(), 200u);
}

TEST(TemporaryFileTest, NamesFitBesideTheLongestName) {
  TempDir dir;
  const Descriptor dirFd(::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string name;
  // Wrapped whole, a 255-character name would grow to 1 + 255 + 1 + 16 + 4 = 277, past the usual
  // limit for one path component.
  const Descriptor file(CreateNamedTemporaryFile(dirFd.Get(), std::string(255, 'n'), name));
  ASSERT_TRUE(file) << std::strerror(errno);
  EXPECT_LE(name.size(), 255u);
}

TEST(TemporaryFileTest, UnnamedFileLeavesNothingUntilItIsNamed) {
  TempDir dir;
  const Descriptor dirFd(::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // Starts non-empty, so that an empty name afterwards shows the call cleared it to report an
  // unnamed file.
  std::string name = "stale";
  const Descriptor file(CreateTemporaryFile(dirFd.Get(), "model.stl", 0640, name));
  ASSERT_TRUE(file) << std::strerror(errno);
  if (!name.empty()) GTEST_SKIP() << "this file system makes no unnamed files";
  EXPECT_TRUE(Inspect(file.Get()).closeOnExec);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
  ASSERT_EQ(NameTemporaryFile(file.Get(), dirFd.Get(), "model.stl", name), 0);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{name});
  // An existing name is not replaced: the link is refused, and the error comes back as the return
  // value.
  EXPECT_EQ(LinkTemporaryFile(file.Get(), dirFd.Get(), name), EEXIST);
  // A further hard link to the same file, so both names are listed afterwards.
  EXPECT_EQ(LinkTemporaryFile(file.Get(), dirFd.Get(), "model.stl"), 0);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{name, "model.stl"}));
}

TEST(TemporaryFileTest, StagingFileHasNoName) {
  const Descriptor file(CreateStagingFile());
  ASSERT_TRUE(file) << std::strerror(errno);
  EXPECT_TRUE(Inspect(file.Get()).closeOnExec);
  struct stat info;
  ASSERT_EQ(::fstat(file.Get(), &info), 0);
  // No directory entry refers to the file, so its storage is released when the last descriptor
  // closes.
  EXPECT_EQ(info.st_nlink, 0u);
}

}  // namespace
}  // namespace Mivo::Test
