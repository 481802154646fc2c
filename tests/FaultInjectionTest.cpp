// SPDX-License-Identifier: MIT
// Faults injected under the real consumer: a full disk, a file-size limit, a missing directory,
// a write-protected file and a host mesh that throws part way through. Whatever happens, the
// caller hears of it, the file that stood at the path is unchanged and no temporary file stays
// behind. Then the paths that are not plain files: links, devices, pipes.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "consumer/STLConsumerImpl.h"
#include "host/Exception.h"
#include "hostmodel/Containers.h"
#include "hostmodel/PolygonMesh.h"
#include "output/OutputFile.h"
#include "stl/BinaryStlWriter.h"
#include "support/ForwardingMesh.h"
#include "support/Sheets.h"
#include "support/StlBytes.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

using HostModel::Part;
using HostModel::PolygonMesh;

constexpr uid_t kNobody = 65534;
const std::string kPrevious = "the user's previous file\n";

// The exception a host object throws; it must reach the caller as it is.
struct HostFault : std::runtime_error {
  HostFault() : std::runtime_error("host object failed") {}
};

// The size of the file that this process writes beside `path`: the writer's temporary file,
// named or not; -1 if none.
long TempFileBytes(const std::string& path) {
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  for (const std::string& entry : ListDir("/proc/self/fd")) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + entry).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string file(target, static_cast<std::size_t>(n));
    struct stat info;
    if (file != path && file.compare(0, dir.size(), dir) == 0 &&
        ::fstat(std::atoi(entry.c_str()), &info) == 0 && S_ISREG(info.st_mode))
      return info.st_size;
  }
  return -1;
}

// Whether the file at path still holds kPrevious; says how much it holds if not.
::testing::AssertionResult HoldsPrevious(const std::string& path) {
  const std::string now = ReadFile(path);
  if (now == kPrevious) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " now holds " << now.size() << " other bytes";
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The memory device `name` (1, minor). Root could replace the system's own node should the
// writer ever forget that a device is written in place, so root writes to a private node of
// the same device; an empty answer when that cannot be made.
std::string MemoryDevice(const TempDir& dir, const std::string& name, unsigned minor) {
  if (::geteuid() != 0) return "/dev/" + name;
  const std::string path = dir / name;
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ? path : "";
}

// ---------------------------------------------------------------------------------------------
// The fault table. Each fault is set up in a child process, so that a file-size limit or a
// dropped user stays there; the child reports what reached it through a pipe.

enum class Fault {
  kNone,  // the write must succeed
  kDeviceFull,
  kFileSizeLimit,
  kNoDescriptors,  // RLIMIT_NOFILE reached
  kBrokenPipe,     // /dev/stdout into a pipe whose reader is gone
  kMissingDirectory,
  kWriteProtected,
  kHostThrows,
};

struct FaultCase {
  const char* name;
  Fault fault;
  long hostCallsBeforeThrow;  // kHostThrows only
  FileErrorCodeEnum code;     // FileErrorNone: the host's own exception must arrive, if any
  int systemError;
  bool unprivileged = false;  // run by a user whom the file's protection binds, also as root
};

// What the test lists show for a case: its name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// Three output buffers of binary records (five times that as ASCII): beyond one buffer.
constexpr int kSheetFacets = static_cast<int>(3 * OutputFile::kBufferSize / 50);
// A fault after two thirds of the facets strikes past the first drain.
constexpr long kCallsPastADrain = kPositionsPerFacet * (2 * kSheetFacets / 3);
constexpr rlim_t kSizeLimit = 10000;  // less than one buffer

const FaultCase kFaults[] = {
    {"DeviceFull", Fault::kDeviceFull, 0, FileErrorWriteFailed, ENOSPC},
    {"FileSizeLimit", Fault::kFileSizeLimit, 0, FileErrorWriteFailed, EFBIG},
    {"NoDescriptors", Fault::kNoDescriptors, 0, FileErrorOpenForWriteFailed, EMFILE},
    {"BrokenPipe", Fault::kBrokenPipe, 0, FileErrorWriteFailed, EPIPE},
    {"MissingDirectory", Fault::kMissingDirectory, 0, FileErrorOpenForWriteFailed, ENOENT},
    {"WriteProtected", Fault::kWriteProtected, 0, FileErrorOpenForWriteFailed, EACCES, true},
    {"HostThrowsAtFirstVertex", Fault::kHostThrows, 0, FileErrorNone, 0},
    {"HostThrowsAfterADrain", Fault::kHostThrows, kCallsPastADrain, FileErrorNone, 0},
};

// What the child saw; plain bytes, so that it crosses the pipe as it is.
struct Outcome {
  enum Kind : int { kCrashed, kNoException, kFileException, kHostFault, kOther, kCannotArrange };
  Kind kind = kCrashed;
  int code = 0;
  int systemError = 0;
  int filesBefore = -1;
  int filesAfter = -1;
  long tempBytesAtFault = -1;
  char fileName[1024] = {};
  char what[1024] = {};
  // Seen by the child alone: a file system mounted in its own namespace.
  bool previousIntact = false;
  char listing[1024] = {};
};

void Copy(char (&to)[1024], const std::string& from) {
  std::strncpy(to, from.c_str(), sizeof to - 1);
}

Outcome InChild(const std::function<Outcome()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    const Outcome outcome = body();
    const ssize_t written = ::write(pipeEnds[1], &outcome, sizeof outcome);
    ::_exit(written == sizeof outcome ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  Outcome outcome;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&outcome);
  for (ssize_t n;
       got < sizeof outcome && (n = ::read(pipeEnds[0], bytes + got, sizeof outcome - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != sizeof outcome || !WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome = Outcome();
  return outcome;
}

bool DropToNobody() {
  const gid_t group = kNobody;
  return ::setgroups(1, &group) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
         ::geteuid() == kNobody;
}

// The child's part: arrange the fault, write, and say what came back.
Outcome Attempt(const FaultCase& c, bool binary, const std::string& path) {
  Outcome outcome;
  if (c.unprivileged && ::geteuid() == 0 && !DropToNobody()) {
    outcome.kind = Outcome::kCannotArrange;
    return outcome;
  }
  if (c.fault == Fault::kFileSizeLimit) {
    // The signal would end the process; ignored, the write fails with EFBIG instead.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kSizeLimit, kSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      outcome.kind = Outcome::kCannotArrange;
      return outcome;
    }
  }
  if (c.fault == Fault::kBrokenPipe) {
    // As the translator does, so that the error comes back instead of the signal.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], 1) != 1) {
      outcome.kind = Outcome::kCannotArrange;
      return outcome;
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
  STLConsumerOptions options;
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, kSheetFacets);
  // At the fault, note the temporary file's size: it shows that the fault struck a file that was
  // really being written.
  FailingMesh failing(sheet, c.fault == Fault::kHostThrows ? c.hostCallsBeforeThrow : -1, [&] {
    outcome.tempBytesAtFault = TempFileBytes(path);
    throw HostFault();
  });
  outcome.filesBefore = impl.FilesWritten();
  if (c.fault == Fault::kNoDescriptors) {
    // Every descriptor in use: the writer can open nothing more. (The sanitizers' own checks
    // need descriptors too, so their run cannot arrange this.)
#ifdef __SANITIZE_ADDRESS__
    outcome.kind = Outcome::kCannotArrange;
    return outcome;
#endif
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (lowestFree < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      outcome.kind = Outcome::kCannotArrange;
      return outcome;
    }
  }
  try {
    Export(impl, {&failing});
    outcome.kind = Outcome::kNoException;
  } catch (const FileException& e) {
    outcome.kind = Outcome::kFileException;
    outcome.code = e.ErrorCode();
    outcome.systemError = e.SystemError();
    Copy(outcome.fileName, UTF8String(e.FileName()).Str());
    Copy(outcome.what, e.what());
  } catch (const HostFault& e) {
    outcome.kind = Outcome::kHostFault;
    Copy(outcome.what, e.what());
  } catch (const std::exception& e) {
    outcome.kind = Outcome::kOther;
    Copy(outcome.what, e.what());
  }
  outcome.filesAfter = impl.FilesWritten();
  return outcome;
}

// What must reach the caller of a faulty write, and that no file was counted.
void ExpectReported(const FaultCase& c, const Outcome& got, const std::string& path) {
  ASSERT_NE(got.kind, Outcome::kCrashed) << "the child died";
  if (c.code == FileErrorNone) {
    EXPECT_EQ(got.kind, Outcome::kHostFault) << got.what;
    EXPECT_STREQ(got.what, "host object failed");
  } else {
    ASSERT_EQ(got.kind, Outcome::kFileException) << got.what;
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.fileName, path);
    EXPECT_EQ(got.systemError, c.systemError) << got.what;
    const std::string what = got.what;
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(std::strerror(c.systemError)), std::string::npos) << what;
  }
  EXPECT_EQ(got.filesAfter, got.filesBefore);
}

class FaultTest : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(FaultTest, CallerHearsOfItAndNothingOnDiskChanges) {
  const FaultCase c = std::get<0>(GetParam());
  const bool binary = std::get<1>(GetParam());
  TempDir dir;
  std::string path = dir / "model.stl";
  bool hasPrevious = true;
  switch (c.fault) {
    case Fault::kDeviceFull:
      path = MemoryDevice(dir, "full", 7);
      if (path.empty()) GTEST_SKIP() << "cannot make a device node";
      hasPrevious = false;
      break;
    case Fault::kMissingDirectory:
      path = dir / "missing/model.stl";
      hasPrevious = false;
      break;
    case Fault::kBrokenPipe:
      path = "/dev/stdout";
      hasPrevious = false;
      break;
    default:
      WriteFile(path, kPrevious);
      break;
  }
  if (c.fault == Fault::kWriteProtected) {
    // The directory takes new files, so only the file's own protection can stop the write.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
  }
  const std::vector<std::string> before = ListDir(dir.Path());
  const std::string home =
      c.fault == Fault::kDeviceFull ? path.substr(0, path.rfind('/')) : dir.Path();
  const std::vector<std::string> homeBefore = ListDir(home);

  const Outcome got = InChild([&] { return Attempt(c, binary, path); });

  if (got.kind == Outcome::kCannotArrange) GTEST_SKIP() << "cannot arrange " << c.name << " here";
  ExpectReported(c, got, path);
  if (c.fault == Fault::kHostThrows && c.hostCallsBeforeThrow > 0) {
    EXPECT_GT(got.tempBytesAtFault, static_cast<long>(OutputFile::kBufferSize / 2))
        << "the fault should strike a temporary file that already holds a buffer's worth";
  }
  if (hasPrevious) {
    EXPECT_TRUE(HoldsPrevious(path));
  }
  if (c.fault == Fault::kDeviceFull) {
    EXPECT_TRUE(S_ISCHR(ModeOf(path)));
  }
  EXPECT_EQ(ListDir(dir.Path()), before);
  EXPECT_EQ(ListDir(home), homeBefore);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Binary" : "Ascii");
                         });

// A directory that takes no new files, holding a file that may be written: the file is
// replaced whole or not at all, also when the host fails part way through or the new content
// cannot be written out.
TEST(ReadOnlyDirectoryTest, FileIsReplacedWholeOrNotAtAll) {
  const FaultCase cases[] = {
      {"HostThrowsAfterADrain", Fault::kHostThrows, kCallsPastADrain, FileErrorNone, 0, true},
      {"FileSizeLimit", Fault::kFileSizeLimit, 0, FileErrorWriteFailed, EFBIG, true},
      {"NoFault", Fault::kNone, -1, FileErrorNone, 0, true},
  };
  for (const FaultCase& c : cases) {
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " ASCII"));
      TempDir dir;
      const std::string path = dir / "model.stl";
      WriteFile(path, kPrevious);
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
      } else {
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
      }
      const Outcome got = InChild([&] { return Attempt(c, binary, path); });
      ::chmod(dir.Path().c_str(), 0700);
      if (got.kind == Outcome::kCannotArrange)
        GTEST_SKIP() << "cannot drop to an unprivileged user";
      if (c.fault == Fault::kNone) {
        EXPECT_EQ(got.kind, Outcome::kNoException) << got.what;
        EXPECT_EQ(got.filesAfter, got.filesBefore + 1);
        EXPECT_EQ(ReadFile(path), Reference(binary, kSheetFacets));
      } else {
        ExpectReported(c, got, path);
        EXPECT_TRUE(HoldsPrevious(path));
      }
      EXPECT_EQ(ModeOf(path) & 07777, 0640u);
      EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
    }
  }
}

// A file system that is really full: a tmpfs of 64 kB mounted over a fresh directory in a mount
// namespace of the child's own, so that it goes with the child. The file there, in a directory
// that takes new files or (for an unprivileged user) one that does not, must stay as it was
// when the new content does not fit, or when the file system is mounted read-only after the
// file was made. Needs the right to mount.
Outcome OnSmallFileSystem(bool binary, bool readOnlyDirectory, bool readOnlyMount,
                          const std::string& mountPoint) {
  Outcome outcome;
  outcome.kind = Outcome::kCannotArrange;
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    return outcome;
  const std::string dir = mountPoint + "/dir";
  const std::string path = dir + "/model.stl";
  try {
    if (::mkdir(dir.c_str(), 0755) != 0) return outcome;
    WriteFile(path, kPrevious);
    if (readOnlyDirectory && ::geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) != 0)
      return outcome;
    if (readOnlyMount &&
        ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return outcome;
    const FaultCase c{"FullFileSystem",     Fault::kNone, -1,
                      FileErrorWriteFailed, ENOSPC,       readOnlyDirectory};
    outcome = Attempt(c, binary, path);
    outcome.previousIntact = ReadFile(path) == kPrevious;
    std::string names;
    for (const std::string& name : ListDir(dir)) names += (names.empty() ? "" : " ") + name;
    Copy(outcome.listing, names);
  } catch (const std::exception& e) {
    Copy(outcome.what, e.what());
  }
  return outcome;
}

void ExpectSmallFileSystemKeepsTheFile(bool readOnlyDirectory, bool readOnlyMount = false) {
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    TempDir dir;
    const Outcome got = InChild(
        [&] { return OnSmallFileSystem(binary, readOnlyDirectory, readOnlyMount, dir.Path()); });
    if (got.kind == Outcome::kCannotArrange)
      GTEST_SKIP() << "cannot mount a small file system here";
    const std::string path = dir / "dir/model.stl";
    const FaultCase expected =
        readOnlyMount
            ? FaultCase{"ReadOnlyFileSystem", Fault::kNone, -1, FileErrorOpenForWriteFailed, EROFS}
            : FaultCase{"FullFileSystem", Fault::kNone, -1, FileErrorWriteFailed, ENOSPC};
    ExpectReported(expected, got, path);
    EXPECT_TRUE(got.previousIntact);
    EXPECT_STREQ(got.listing, "model.stl");
  }
}

TEST(FullFileSystemTest, FileStaysAsItWas) {
  ExpectSmallFileSystemKeepsTheFile(false);
}

// The copy over a read-only directory's file takes its room before overwriting anything.
TEST(FullFileSystemTest, FileInAReadOnlyDirectoryStaysAsItWas) {
  ExpectSmallFileSystemKeepsTheFile(true);
}

// A file system mounted read-only refuses the file when it is opened, in either way of writing.
TEST(ReadOnlyFileSystemTest, FileIsRefusedWhenOpened) {
  ExpectSmallFileSystemKeepsTheFile(false, true);
  ExpectSmallFileSystemKeepsTheFile(true, true);
}

// ---------------------------------------------------------------------------------------------
// Paths that are not a plain new file, in both forms.

class OutputPathTest : public ::testing::TestWithParam<bool> {
 protected:
  bool binary = GetParam();
  STLConsumerOptions options;

  // Writes a sheet of n triangles to path; answers how many files the consumer counted.
  int Write(const std::string& path, int n = 5) {
    options.SetWantBinary(binary);
    STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
    PolygonMesh mesh(UTF8String("mesh"));
    AddSheet(mesh, n);
    Export(impl, {&mesh});
    return impl.FilesWritten();
  }
};

// Under the umask of a user who keeps files from others (027), not the common 022, so that a
// writer that assumes 022 is seen.
TEST_P(OutputPathTest, NewFileGetsTheUsualPermissions) {
  TempDir dir;
  const mode_t mask = ::umask(027);
  const int written = Write(dir / "model.stl");
  ::umask(mask);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(ModeOf(dir / "model.stl") & 07777, 0640u);
}

// The old file's mode, 0604, is one that no umask of 022 or 027 gives a new file.
TEST_P(OutputPathTest, ReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  const std::string path = dir / "model.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  const mode_t mask = ::umask(027);
  const int written = Write(path);
  ::umask(mask);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(ReadFile(path), Reference(binary, 5));
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(info.st_uid, kNobody);
  }
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
}

TEST_P(OutputPathTest, LinkStaysALinkAndItsTargetGetsTheFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "links").c_str(), 0755), 0);
  WriteFile(dir / "target.stl", kPrevious);
  ASSERT_EQ(::symlink("../target.stl", (dir / "links/model.stl").c_str()), 0);
  EXPECT_EQ(Write(dir / "links/model.stl"), 1);
  struct stat link;
  ASSERT_EQ(::lstat((dir / "links/model.stl").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  char target[64] = {};
  ASSERT_GT(::readlink((dir / "links/model.stl").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "../target.stl");
  EXPECT_EQ(ReadFile(dir / "target.stl"), Reference(binary, 5));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"links", "target.stl"}));
  EXPECT_EQ(ListDir(dir / "links"), std::vector<std::string>{"model.stl"});
}

TEST_P(OutputPathTest, NoMeshesTouchNothing) {
  TempDir dir;
  const std::string path = dir / "model.stl";
  WriteFile(path, kPrevious);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  // A part naming nothing that exists, an empty part and a file object without geometry.
  Part dangling(UTF8String("dangling"), UTF16String(u"Dangling"));
  dangling.AddChild(UTF8String("no such mesh"));
  Part empty(UTF8String("empty"), UTF16String(u"Empty"));
  HostModel::File file(UTF8String("file"));
  file.AddChild(UTF8String("dangling"));
  impl.BeginProcess();
  impl.Consume(&dangling);
  impl.Consume(&empty);
  impl.Consume(&file);
  impl.EndProcess();
  EXPECT_EQ(impl.FilesWritten(), 0);
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(HoldsPrevious(path));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
}

TEST_P(OutputPathTest, DevNullIsWrittenInPlace) {
  TempDir dir;
  const std::string path = MemoryDevice(dir, "null", 3);
  if (path.empty()) GTEST_SKIP() << "cannot make a device node";
  const std::string home = path.substr(0, path.rfind('/'));
  const std::vector<std::string> homeBefore = ListDir(home);
  EXPECT_EQ(Write(path), 1);
  EXPECT_TRUE(S_ISCHR(ModeOf(path)));
  EXPECT_EQ(ListDir(home), homeBefore);
}

TEST_P(OutputPathTest, PipeIsWrittenInPlace) {
  TempDir dir;
  const std::string path = dir / "pipe.stl";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string received;
  std::thread drain([&] {
    const int reader = ::open(path.c_str(), O_RDONLY);  // waits for a writer
    char chunk[4096];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) != 0;)
      if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
    ::close(reader);
  });
  int written = 0;
  try {
    written = Write(path, kSheetFacets);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // Had the consumer never opened the pipe, this lets the reader go.
  const int release = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  drain.join();
  EXPECT_EQ(written, 1);
  EXPECT_EQ(received, Reference(binary, kSheetFacets));
  EXPECT_TRUE(S_ISFIFO(ModeOf(path)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"pipe.stl"});
}

// The path becomes a directory while the file is written, so the finished file cannot be put
// in place.
TEST_P(OutputPathTest, FailedRenameRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "model.stl";
  WriteFile(path, kPrevious);
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, kSheetFacets);
  FailingMesh failing(sheet, kCallsPastADrain, [&] {
    std::remove(path.c_str());
    ::mkdir(path.c_str(), 0755);
    WriteFile(path + "/kept", kPrevious);
  });
  try {
    Export(impl, {&failing});
    ADD_FAILURE() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.ErrorCode(), FileErrorWriteFailed);
    EXPECT_EQ(UTF8String(e.FileName()).Str(), path);
    EXPECT_EQ(e.SystemError(), EISDIR) << e.what();
  }
  EXPECT_EQ(impl.FilesWritten(), 0);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"model.stl"});
  EXPECT_EQ(ListDir(path), std::vector<std::string>{"kept"});
}

// A link whose target does not exist yet stays a link, and the target is made.
TEST_P(OutputPathTest, DanglingLinkGetsItsTargetMade) {
  TempDir dir;
  ASSERT_EQ(::symlink("target.stl", (dir / "model.stl").c_str()), 0);
  EXPECT_EQ(Write(dir / "model.stl"), 1);
  struct stat link;
  ASSERT_EQ(::lstat((dir / "model.stl").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(dir / "target.stl"), Reference(binary, 5));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"model.stl", "target.stl"}));
}

// The temporary file's name keeps within the system's limit for names.
TEST_P(OutputPathTest, LongestFileNameCanBeWritten) {
  TempDir dir;
  const long longest = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 4);
  const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".stl";
  EXPECT_EQ(Write(dir / name), 1);
  EXPECT_EQ(ReadFile(dir / name), Reference(binary, 5));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{name});
}

// A name that the system cannot hold is refused when the file is opened, before the host is
// asked anything.
TEST_P(OutputPathTest, TooLongNameIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const long longest = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 4);
  const std::string path = dir / (std::string(static_cast<std::size_t>(longest) - 3, 'n') + ".stl");
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, 5);
  bool asked = false;
  FailingMesh watched(sheet, 0, [&] { asked = true; });
  try {
    Export(impl, {&watched});
    ADD_FAILURE() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.ErrorCode(), FileErrorOpenForWriteFailed) << e.what();
    EXPECT_EQ(e.SystemError(), ENAMETOOLONG) << e.what();
  }
  EXPECT_FALSE(asked) << "the refusal should come before any vertex is asked for";
  EXPECT_EQ(impl.FilesWritten(), 0);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Forms, OutputPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

// ---------------------------------------------------------------------------------------------
// A facet count beyond 32 bits, from a host that answers the count without the meshes behind
// it: one mesh claiming 2^16 triangles, all the same shared polygon, listed 2^16 times. The
// count walks each mesh once, so this takes milliseconds.

class Triangle final : public IPolygon {
 public:
  std::uint32_t VertexCount() const override { return 3; }
  const std::uint32_t* VertexIndices() const override { return corners_; }

 private:
  const std::uint32_t corners_[3] = {0, 1, 2};
};

// A counter-clockwise mesh without render styles; what it holds is its subclass's.
class StylelessMesh : public IPolygonMesh {
 public:
  int IsClockwise() const override { return 0; }
  IdSet RenderStyleIds() const override { return IdSet(); }
  void PolygonRenderStyleIds(IdSetSet&) const override {}
  IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t, std::uint32_t&) const override {
    return ValueNotSpecified;
  }
};

// Every polygon is the one triangle; at its last polygon it looks whether a file appeared.
class RepeatingMesh final : public StylelessMesh {
 public:
  RepeatingMesh(const char* id, std::uint32_t count, std::string dir)
      : id_(id), count_(count), dir_(std::move(dir)) {}
  mutable bool dirEmptyAtLastPolygon = false;
  mutable bool positionAsked = false;

  UTF8String ObjectId() const override { return id_; }
  std::uint32_t PolygonCount() const override { return count_; }
  void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const override {
    polygon = &triangle_;
    if (i == count_ - 1) dirEmptyAtLastPolygon = ListDir(dir_).empty();
  }
  // A write that should have been refused stops here, at its first facet.
  Vector VertexPosition(std::uint32_t) const override {
    positionAsked = true;
    throw std::runtime_error("a position was asked for");
  }

 private:
  UTF8String id_;
  std::uint32_t count_;
  std::string dir_;
  Triangle triangle_;
};

TEST(FacetCountTest, BeyondThirtyTwoBitsIsRefusedBeforeAnyFileAppears) {
  TempDir dir;
  const std::string path = dir / "model.stl";
  RepeatingMesh huge("huge", 1u << 16, dir.Path());
  const std::vector<IPolygonMesh*> meshes(1u << 16, &huge);
  FacetColors colors;
  try {
    WriteBinaryStlFile(UTF8String(path), meshes, false, colors);
    ADD_FAILURE() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.ErrorCode(), FileErrorContentTooLarge);
    EXPECT_EQ(UTF8String(e.FileName()).Str(), path);
  }
  EXPECT_TRUE(huge.dirEmptyAtLastPolygon);
  EXPECT_FALSE(huge.positionAsked);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

// A host whose mesh counts one polygon while the facets are counted and thousands while they are
// written: the writer overruns nothing of its own, and the header holds the records' count.
class GrowingMesh final : public ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  std::uint32_t PolygonCount() const override { return calls_++ == 0 ? 1 : inner_.PolygonCount(); }

 private:
  mutable int calls_ = 0;
};

// Past 2^17 facets, so that the ASCII writer's room, renewed every 2^16 facets, is renewed after
// the counted ones have run out.
TEST(FacetCountTest, MoreFacetsWhileWritingThanCountedOverrunNothing) {
  constexpr int kFacets = 140000;
  PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, kFacets);
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    TempDir dir;
    const std::string path = dir / "model.stl";
    STLConsumerOptions options;
    options.SetWantBinary(binary);
    STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
    GrowingMesh growing(sheet);
    Export(impl, {&growing});
    const std::string text = ReadFile(path);
    if (binary) {
      EXPECT_EQ(text.size(), 84u + 50u * kFacets);
      EXPECT_EQ(text.substr(80, 4), Hex("E0 22 02 00"));  // 140000, not the 1 counted
    } else {
      std::size_t facets = 0;
      for (std::size_t at = 0; (at = text.find("endfacet\n", at)) != std::string::npos; ++at)
        ++facets;
      EXPECT_EQ(facets, std::size_t{kFacets});
      EXPECT_EQ(text.substr(text.size() - 9), "endsolid\n");
    }
    EXPECT_EQ(impl.FilesWritten(), 1);
  }
}

// A changed count where the header cannot be rewritten, a pipe: the write fails with code 7 and
// counts no file. ASCII has no count, so its file stands.
TEST(FacetCountTest, ChangedCountIntoAPipeFailsAndCountsNoFile) {
  PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, 1000);
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    TempDir dir;
    const std::string path = dir / "pipe.stl";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread drain([&] {
      const int reader = ::open(path.c_str(), O_RDONLY);
      char chunk[4096];
      while (::read(reader, chunk, sizeof chunk) > 0) {
      }
      ::close(reader);
    });
    STLConsumerOptions options;
    options.SetWantBinary(binary);
    STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
    GrowingMesh growing(sheet);
    try {
      Export(impl, {&growing});
      EXPECT_FALSE(binary) << "no exception";
    } catch (const FileException& e) {
      EXPECT_TRUE(binary) << e.what();
      EXPECT_EQ(e.ErrorCode(), FileErrorWriteFailed);
      EXPECT_EQ(e.SystemError(), ESPIPE);
      EXPECT_EQ(UTF8String(e.FileName()).Str(), path);
    }
    const int release = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    drain.join();
    EXPECT_EQ(impl.FilesWritten(), binary ? 0 : 1);
  }
}

}  // namespace
}  // namespace Mivo::Test
