// SPDX-License-Identifier: MIT
// What the writer asks of the system where no real fault can be arranged at will: a process of
// the test's own has its sync calls watched (and answered) through a seccomp filter, or its
// extended attributes refused, as a file system without access lists refuses them.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "consumer/STLConsumerImpl.h"
#include "host/Exception.h"
#include "hostmodel/PolygonMesh.h"
#include "support/Sheets.h"
#include "support/TestFiles.h"
#include "support/Users.h"

namespace Mivo::Test {
namespace {

#if defined(__x86_64__)

const std::string kPrevious = "the user's previous file\n";
constexpr int kFacets = 2000;

// ---------------------------------------------------------------------------------------------
// A seccomp filter of the calling thread: each rule's system call takes its action; every other
// call runs.

struct Rule {
  long call;
  std::uint32_t action;
};

bool Install(const std::vector<Rule>& rules) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const Rule& rule : rules) {
    filter.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, rule.action));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The sync calls a watched process made, in order, each as "fdatasync file" or "fsync
// directory", and whether the path still held the old file at that moment.
char g_seen[512];
const char* g_path = nullptr;
ino_t g_oldFile = 0;
int g_answer = 0;  // what fdatasync answers: 0, or -errno

void Note(const char* text) {
  std::strncat(g_seen, text, sizeof g_seen - std::strlen(g_seen) - 1);
}

void OnSync(int, siginfo_t* info, void* context) {
  auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  struct stat file, now;
  const bool directory =
      ::fstat(static_cast<int>(registers[REG_RDI]), &file) == 0 && S_ISDIR(file.st_mode);
  const bool old = ::stat(g_path, &now) == 0 && now.st_ino == g_oldFile;
  const bool data = info->si_syscall == SYS_fdatasync;
  Note(data ? "fdatasync " : "fsync ");
  Note(directory ? "directory" : "file");
  Note(old ? " (old file in place); " : " (new file in place); ");
  registers[REG_RAX] = data ? g_answer : 0;
}

// Writes a sheet to `path`; answers "ok", or the exception's code and reason.
std::string WriteSheet(const std::string& path, bool binary) {
  STLConsumerOptions options;
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  HostModel::PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, kFacets);
  try {
    Export(impl, {&sheet});
    return impl.FilesWritten() == 1 ? "ok" : "no file counted";
  } catch (const FileException& e) {
    return "code " + std::to_string(e.ErrorCode()) + " " + std::strerror(e.SystemError()) +
           (impl.FilesWritten() == 0 ? "" : ", counted");
  }
}

// Writes a sheet to `path` in a process of its own whose sync calls are watched; answers what
// it saw, then what WriteSheet answered.
std::string WatchedWrite(const std::string& path, bool binary, int fdatasyncAnswer = 0) {
  return RunAs(nullptr, [&] {
    struct stat old;
    g_oldFile = ::stat(path.c_str(), &old) == 0 ? old.st_ino : 0;
    g_path = path.c_str();
    g_answer = fdatasyncAnswer;
    struct sigaction trap = {};
    trap.sa_sigaction = OnSync;
    trap.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &trap, nullptr) != 0 ||
        !Install({{SYS_fdatasync, SECCOMP_RET_TRAP}, {SYS_fsync, SECCOMP_RET_TRAP}}))
      return std::string("cannot watch");
    const std::string outcome = WriteSheet(path, binary);
    return std::string(g_seen) + outcome;
  });
}

// ---------------------------------------------------------------------------------------------
// Durable replacement: an existing file's replacement reaches the disk before it takes the name,
// and the name after; nothing else waits for the disk.

class SyncTest : public ::testing::TestWithParam<bool> {
 protected:
  bool binary = GetParam();
  TempDir dir;
  std::string path = dir / "model.stl";
};

TEST_P(SyncTest, ReplacementIsSyncedBeforeTheRenameAndItsDirectoryAfter) {
  WriteFile(path, kPrevious);
  EXPECT_EQ(WatchedWrite(path, binary),
            "fdatasync file (old file in place); fsync directory (new file in place); ok");
  EXPECT_EQ(ReadFile(path), Reference(binary, kFacets));
}

TEST_P(SyncTest, NewFileDescriptorsAndDevicesAreNotSynced) {
  EXPECT_EQ(WatchedWrite(path, binary), "ok");
  EXPECT_EQ(ReadFile(path), Reference(binary, kFacets));
  EXPECT_EQ(WatchedWrite("/dev/null", binary), "ok");
  // Standard output sent to a file, which the writer writes where it points.
  const std::string out = dir / "stdout.stl";
  const std::string said = RunAs(nullptr, [&] {
    std::freopen(out.c_str(), "w", stdout);
    return WatchedWrite("/dev/stdout", binary);
  });
  EXPECT_EQ(said, "ok");
  EXPECT_EQ(ReadFile(out), Reference(binary, kFacets));
}

// A disk that cannot take the data: the old file stays, and the caller hears of it.
TEST_P(SyncTest, FailedSyncLeavesTheOldFile) {
  WriteFile(path, kPrevious);
  EXPECT_EQ(WatchedWrite(path, binary, -EIO),
            "fdatasync file (old file in place); code 7 " + std::string(std::strerror(EIO)));
  EXPECT_EQ(ReadFile(path), kPrevious);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
}

INSTANTIATE_TEST_SUITE_P(Forms, SyncTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

// ---------------------------------------------------------------------------------------------
// An access list that cannot be carried over to the new file (a temporary file on a file system
// that takes none, as the process here sees it): the file is not replaced, since the new one
// would be open to more users.

TEST(AccessListTest, ListThatCannotBeCarriedOverLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "model.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const std::string acl =
      "u::rw-,u:" + std::to_string(::getuid() + 1) + ":r--,g::---,m::r--,o::---";
  std::FILE* set = ::popen(("setfacl -m " + acl + " " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(set, nullptr);
  char said[256] = {};
  const std::size_t got = std::fread(said, 1, sizeof said - 1, set);
  ASSERT_EQ(::pclose(set), 0) << std::string(said, got);
  char list[256];
  const ssize_t before = ::getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
  ASSERT_GT(before, 0) << "setfacl set no access list";
  const std::string listBefore(list, static_cast<std::size_t>(before));
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string outcome = RunAs(nullptr, [&] {
      if (!Install({{SYS_fsetxattr, SECCOMP_RET_ERRNO | EOPNOTSUPP}}))
        return std::string("cannot refuse");
      return WriteSheet(path, binary);
    });
    EXPECT_EQ(outcome, "code 7 " + std::string(std::strerror(EOPNOTSUPP)));
    EXPECT_EQ(ReadFile(path), kPrevious);
    const ssize_t after = ::getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
    ASSERT_GT(after, 0);
    EXPECT_EQ(std::string(list, static_cast<std::size_t>(after)), listBefore);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
  }
}

#endif  // __x86_64__

}  // namespace
}  // namespace Mivo::Test
