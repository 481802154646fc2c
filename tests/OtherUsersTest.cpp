// SPDX-License-Identifier: MIT
// The output file among other users and signals, as a hostile local user or a careless host
// would meet it: real processes, second users, a sticky world-writable directory of the test's
// own, links, access lists, bound mounts, interrupted calls and kills. The system's own link and
// file protections (fs.protected_*) are left as the machine has them.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/Exception.h"
#include "output/OutputFile.h"
#include "support/Sheets.h"
#include "support/TestFiles.h"
#include "support/Users.h"

namespace Mivo::Test {
namespace {

const std::string kPrevious = "the user's previous file\n";
constexpr int kFacets = static_cast<int>(3 * OutputFile::kBufferSize / 50);  // three buffers
constexpr long kMidway = kPositionsPerFacet * (kFacets / 2);  // a host call half way through

std::string Refused(int errnum) {
  return "code " + std::to_string(FileErrorOpenForWriteFailed) + " errno " + std::to_string(errnum);
}

// Writes a binary sheet of n facets to path through the plug-in, in one file or in a file per
// part; `hook` runs at host call `hookAt`. Answers "ok", or the code and system error of the
// FileException.
std::string WriteSaved(STLConsumerOptions::OutputType saved, const std::string& path, int n,
                       long hookAt, const std::function<void()>& hook) {
  STLConsumerOptions options;
  options.SetFileSaveMode(saved);
  STLConsumerImpl impl(UTF16String(UTF8String(path)), &options);
  HostModel::PolygonMesh sheet(UTF8String("mesh"));
  AddSheet(sheet, n);
  FailingMesh watched(sheet, hookAt, [&] {
    if (hook) hook();
  });
  try {
    Export(impl, {&watched});
  } catch (const FileException& e) {
    return "code " + std::to_string(e.ErrorCode()) + " errno " + std::to_string(e.SystemError());
  }
  return impl.FilesWritten() == 1 ? "ok" : "no file counted";
}

std::string Write(const std::string& path, int n = kFacets, long hookAt = -1,
                  const std::function<void()>& hook = {}) {
  return WriteSaved(STLConsumerOptions::SingleFile, path, n, hookAt, hook);
}

// A write that must be refused before the host is asked for anything.
std::string WriteNotAsked(const std::string& path,
                          STLConsumerOptions::OutputType saved = STLConsumerOptions::SingleFile) {
  bool asked = false;
  const std::string said = WriteSaved(saved, path, kFacets, 0, [&] { asked = true; });
  return said + (asked ? " after the host was asked" : "");
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

uid_t OwnerOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

gid_t GroupOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_gid : static_cast<gid_t>(-1);
}

std::string Command(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}

// Whether `user` may open `path` for reading, tried by a process of that user.
bool CanRead(const TestUser& user, const std::string& path) {
  return RunAs(&user, [&] {
           const int fd = ::open(path.c_str(), O_RDONLY);
           if (fd >= 0) ::close(fd);
           return std::string(fd >= 0 ? "read" : "refused");
         }) == "read";
}

void Chown(const std::string& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

// Each case sets up its own world in `base` (which others may enter) and `shared` (sticky and
// world-writable, like /tmp), as root, with the second users.
struct World {
  TempDir dir;
  std::string base = dir.Path();
  std::string shared = dir / "shared";
  const TestUsers* users;  // null when the case needs none and none can be made
  std::string Reference = Test::Reference(true, kFacets);

  explicit World(const TestUsers* u) : users(u) {
    ::chmod(base.c_str(), 0755);
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 01777);
  }
  std::string operator/(const std::string& name) const { return base + "/" + name; }
};

// ---------------------------------------------------------------------------------------------
// Links and files that another user planted in a sticky directory.

void StrangersLinkInStickyDirectory(World& w) {
  ASSERT_EQ(::mkdir((w / "private").c_str(), 0700), 0);
  WriteFile(w / "private/secret", kPrevious);
  const std::string link = w.shared + "/out.stl";
  EXPECT_EQ(RunAs(&w.users->mallory,
                  [&] {
                    return std::string(
                        ::symlink((w / "private/secret").c_str(), link.c_str()) == 0 ? "ok" : "no");
                  }),
            "ok");
  EXPECT_EQ(RunAs(nullptr, [&] { return WriteNotAsked(link); }), Refused(EACCES));
  EXPECT_EQ(ReadFile(w / "private/secret"), kPrevious);
  EXPECT_EQ(ListDir(w / "private"), std::vector<std::string>{"secret"});
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
}

void StrangersFileInStickyDirectory(World& w) {
  const std::string path = w.shared + "/out.stl";
  EXPECT_EQ(RunAs(&w.users->mallory,
                  [&] {
                    WriteFile(path, kPrevious);
                    return std::string(::chmod(path.c_str(), 0666) == 0 ? "ok" : "no");
                  }),
            "ok");
  EXPECT_EQ(RunAs(nullptr, [&] { return WriteNotAsked(path); }), Refused(EACCES));
  EXPECT_EQ(ReadFile(path), kPrevious);
  EXPECT_EQ(OwnerOf(path), w.users->mallory.uid);
  EXPECT_EQ(ListDir(w.shared), std::vector<std::string>{"out.stl"});
}

// Root's own link leads through one that another user planted.
void StrangersLinkFurtherAlong(World& w) {
  ASSERT_EQ(::mkdir((w / "private").c_str(), 0700), 0);
  WriteFile(w / "private/secret", kPrevious);
  ASSERT_EQ(::symlink("hop.stl", (w.shared + "/out.stl").c_str()), 0);
  EXPECT_EQ(RunAs(&w.users->mallory,
                  [&] {
                    const std::string hop = w.shared + "/hop.stl";
                    return std::string(
                        ::symlink((w / "private/secret").c_str(), hop.c_str()) == 0 ? "ok" : "no");
                  }),
            "ok");
  EXPECT_EQ(RunAs(nullptr, [&] { return WriteNotAsked(w.shared + "/out.stl"); }), Refused(EACCES));
  EXPECT_EQ(ReadFile(w / "private/secret"), kPrevious);
}

// Makes the link `at` -> `target` as `user` (null: as the caller).
std::string PlantLink(const TestUser* user, const std::string& target, const std::string& at) {
  return RunAs(user, [&] {
    return std::string(::symlink(target.c_str(), at.c_str()) == 0 ? "ok" : "cannot link");
  });
}

// A directory link that another user planted in a sticky directory, leading to a private
// folder, absolute or relative, met in the path itself or in the target of the writer's own
// link, by root or by the user whose folder it leads to, one file or a file per part.
void StrangersDirectoryLink(World& w) {
  enum Via { kInPath, kOwnDirectoryLink, kOwnFileLink };
  int made = 0;
  for (const bool byRoot : {true, false}) {
    for (const bool absolute : {true, false}) {
      for (const Via via : {kInPath, kOwnDirectoryLink, kOwnFileLink}) {
        for (const auto saved : {STLConsumerOptions::SingleFile, STLConsumerOptions::FilePerPart}) {
          // A part's file is named beside a file link, not through it.
          if (via == kOwnFileLink && saved == STLConsumerOptions::FilePerPart) continue;
          const std::string n = std::to_string(made++);
          SCOPED_TRACE(std::string(byRoot ? "root" : "another user") + ", " +
                       (absolute ? "absolute" : "relative") + " link, " +
                       (via == kInPath             ? "in the path"
                        : via == kOwnDirectoryLink ? "through the writer's directory link"
                                                   : "through the writer's file link") +
                       (saved == STLConsumerOptions::FilePerPart ? ", a file per part" : ""));
          const TestUser* writer = byRoot ? nullptr : &w.users->alice;
          const std::string victim = w / ("private" + n);
          ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
          WriteFile(victim + "/secret.stl", kPrevious);
          if (writer) {
            Chown(victim, writer->uid, writer->gid);
            Chown(victim + "/secret.stl", writer->uid, writer->gid);
          }
          const std::string planted = "d" + n;
          ASSERT_EQ(PlantLink(&w.users->mallory, absolute ? victim : "../private" + n,
                              w.shared + "/" + planted),
                    "ok");
          std::string path = w.shared + "/" + planted + "/secret.stl";
          std::string own, ownTarget;
          if (via == kOwnDirectoryLink) {
            own = w.shared + "/mine" + n;
            ownTarget = planted;
            path = own + "/secret.stl";
          } else if (via == kOwnFileLink) {
            own = w.shared + "/mine" + n + ".stl";
            ownTarget = planted + "/secret.stl";
            path = own;
          }
          EXPECT_EQ(RunAs(writer,
                          [&] {
                            if (!own.empty() && ::symlink(ownTarget.c_str(), own.c_str()) != 0)
                              return std::string("cannot link");
                            return WriteNotAsked(path, saved);
                          }),
                    Refused(EACCES));
          EXPECT_TRUE(ReadFile(victim + "/secret.stl") == kPrevious)
              << "the private file was replaced";
          EXPECT_EQ(ListDir(victim), std::vector<std::string>{"secret.stl"});
        }
      }
    }
  }
}

// Another user plants a link and removes it again, in a loop, while root (or a third user)
// writes: at the output's name (leading to the writer's private file, or to a new name in the
// writer's private folder) or at a folder of its path. The writer's file never lands outside
// the sticky directory, run after run.
void RaceWithAPlantedLink(World& w, bool atFolder, bool byRoot) {
  constexpr int kRuns = 200;
  const TestUser* writer = byRoot ? nullptr : &w.users->alice;
  const uid_t owner = writer ? writer->uid : 0;
  const std::string folder = w / "private";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string secret = folder + "/secret.stl";
  WriteFile(secret, kPrevious);
  if (writer) {
    Chown(folder, writer->uid, writer->gid);
    Chown(secret, writer->uid, writer->gid);
  }
  const std::string planted = w.shared + (atFolder ? "/d" : "/out.stl");
  const std::string path = atFolder ? planted + "/secret.stl" : planted;
  const std::string targets[] = {atFolder ? folder : secret, folder + "/new.stl"};
  Child planter(&w.users->mallory, [&] {
    for (unsigned i = 0;; ++i) {
      ::symlink(targets[i % 2].c_str(), planted.c_str());
      ::unlink(planted.c_str());
    }
    return std::string();
  });
  const std::string reference = Test::Reference(true, 50);
  int outside = 0, written = 0, refused = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string said = RunAs(writer, [&] { return Write(path, 50); });
    if (ReadFile(secret) != kPrevious ||
        ListDir(folder) != std::vector<std::string>{"secret.stl"}) {
      ++outside;
      WriteFile(secret, kPrevious);
      ::unlink((folder + "/new.stl").c_str());
    } else if (said == "ok") {
      ++written;
      EXPECT_TRUE(S_ISREG(ModeOf(path)) && OwnerOf(path) == owner && ReadFile(path) == reference)
          << "run " << run;
    } else if (said == Refused(EACCES) || said == Refused(ENOENT)) {
      ++refused;
    } else if (!byRoot && said == "code " + std::to_string(FileErrorWriteFailed) + " errno " +
                                      std::to_string(EPERM)) {
      // The name was free when it was checked and the link came before the new file: a user
      // may not rename over another's name in a sticky directory, so the write fails.
      ++refused;
    } else {
      ADD_FAILURE() << "run " << run << ": " << said;
    }
    if (!atFolder && S_ISREG(ModeOf(path)) && OwnerOf(path) == owner) ::unlink(path.c_str());
  }
  std::printf(
      "%d runs of %s against a link planted %s: %d written in the sticky directory, %d refused, "
      "%d outside it\n",
      kRuns, byRoot ? "root" : "another user", atFolder ? "as a folder" : "at the name", written,
      refused, outside);
  EXPECT_EQ(outside, 0);
}

// The directory owner's file there may be written but not renamed over: it is copied over,
// and keeps its owner. Another user's file is refused before anything is written.
void DirectoryOwnersFileInStickyDirectory(World& w) {
  const std::string path = w.shared + "/own.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(RunAs(&w.users->mallory, [&] { return Write(path); }), "ok");
  EXPECT_EQ(ReadFile(path), w.Reference);
  EXPECT_EQ(OwnerOf(path), 0u);
  EXPECT_EQ(ModeOf(path) & 07777, 0666u);
  EXPECT_EQ(ListDir(w.shared), std::vector<std::string>{"own.stl"});
}

void ThirdUsersFileInStickyDirectory(World& w) {
  const std::string path = w.shared + "/alice.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  Chown(path, w.users->alice.uid, w.users->alice.gid);
  EXPECT_EQ(RunAs(&w.users->mallory, [&] { return WriteNotAsked(path); }), Refused(EACCES));
  EXPECT_EQ(ReadFile(path), kPrevious);
}

// A file bound over its name, as in a container: renaming over it fails, so it is copied.
void BoundFile(World& w) {
  WriteFile(w / "source.stl", kPrevious);
  ASSERT_EQ(::mkdir((w / "bound").c_str(), 0755), 0);
  WriteFile(w / "bound/model.stl", "");
  const std::string said = RunAs(nullptr, [&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((w / "source.stl").c_str(), (w / "bound/model.stl").c_str(), nullptr, MS_BIND,
                nullptr) != 0)
      return std::string("cannot mount");
    return Write(w / "bound/model.stl");
  });
  if (said == "cannot mount") GTEST_SKIP() << "no right to mount here";
  EXPECT_EQ(said, "ok");
  EXPECT_EQ(ReadFile(w / "source.stl"), w.Reference);
  EXPECT_EQ(ListDir(w / "bound"), std::vector<std::string>{"model.stl"});
}

// ---------------------------------------------------------------------------------------------
// Another user who watches the directory cannot read the new content of a private file.

void WatcherCannotReadTheTemporaryFile(World& w) {
  constexpr int kWrites = 100;
  ASSERT_EQ(::mkdir((w / "watched").c_str(), 0755), 0);
  const std::string path = w / "watched/secret.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  // The watcher opens every name that appears, as soon as it appears, and keeps what it got.
  Child watcher(&w.users->mallory, [&] {
    ::close(ready[0]);
    ::close(done[1]);
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ::inotify_add_watch(watch, (w / "watched").c_str(), IN_CREATE | IN_MOVED_TO);
    ::close(ready[1]);
    std::vector<int> opened;
    for (;;) {
      pollfd waits[2] = {{watch, POLLIN, 0}, {done[0], POLLIN, 0}};
      ::poll(waits, 2, 1000);
      alignas(inotify_event) char events[4096];
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const int fd = ::open((w / "watched/" + event->name).c_str(), O_RDONLY);
        if (fd >= 0) opened.push_back(fd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (n <= 0 && waits[1].revents) break;
    }
    long bytes = 0;
    char chunk[65536];
    for (const int fd : opened)
      for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes += got;
    return opened.empty() ? std::string("nothing opened")
                          : std::to_string(opened.size()) + " opened, " + std::to_string(bytes) +
                                " bytes read";
  });
  ::close(ready[1]);
  ::close(done[0]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 0);  // the watch is set
  ::close(ready[0]);
  EXPECT_EQ(RunAs(nullptr,
                  [&] {
                    std::string said;
                    for (int i = 0; i < kWrites && said.empty(); ++i)
                      if (Write(path, kFacets / 3) != "ok") said = "failed";
                    return said.empty() ? "ok" : said;
                  }),
            "ok");
  ::close(done[1]);
  EXPECT_EQ(watcher.Wait(), "nothing opened");
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);
}

// ---------------------------------------------------------------------------------------------
// Writers copying over one file at once, each a different file: one of them wins whole.

void WritersCopyingAtOnce(World& w) {
  constexpr int kWriters = 8;
  ASSERT_EQ(::mkdir((w / "readonly").c_str(), 0755), 0);
  const std::string path = w / "readonly/model.stl";
  WriteFile(path, kPrevious);
  Chown(path, w.users->mallory.uid, w.users->mallory.gid);
  std::vector<std::string> references;
  for (int i = 0; i < kWriters; ++i)
    references.push_back(Test::Reference(true, 8 * kFacets - 997 * i));
  for (int round = 0; round < 10; ++round) {
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<std::unique_ptr<Child>> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.push_back(std::make_unique<Child>(&w.users->mallory, [&, i] {
        ::close(start[1]);
        char byte;
        if (::read(start[0], &byte, 1) != 0) return std::string("no start");
        return Write(path, 8 * kFacets - 997 * i);
      }));
    }
    ::close(start[0]);
    ::close(start[1]);  // all go
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), "ok");
    const std::string result = ReadFile(path);
    bool whole = false;
    for (const std::string& reference : references) whole = whole || result == reference;
    EXPECT_TRUE(whole) << "round " << round << ": " << result.size() << " bytes, no writer's file";
    EXPECT_EQ(ListDir(w / "readonly"), std::vector<std::string>{"model.stl"});
  }
}

// A user's SIGINT while the content is copied over the file: it ends the writer only once the
// copy is whole, so the file is the old one or the new one, never half of each.
void InterruptedCopy(World& w) {
  constexpr int kLarge = 25 * kFacets;  // about 20 MB
  ASSERT_EQ(::mkdir((w / "readonly").c_str(), 0755), 0);
  const std::string path = w / "readonly/model.stl";
  const std::string reference = Test::Reference(true, kLarge);
  for (const int delayUs : {0, 2000, 5000, 10000, 20000, 40000}) {
    SCOPED_TRACE("SIGINT " + std::to_string(delayUs) + " us after the last host call");
    WriteFile(path, kPrevious);
    Chown(path, w.users->mallory.uid, w.users->mallory.gid);
    int lastCall[2];
    ASSERT_EQ(::pipe(lastCall), 0);
    Child writer(&w.users->mallory, [&] {
      ::close(lastCall[0]);
      return Write(path, kLarge, kPositionsPerFacet * kLarge - 1, [&] { ::close(lastCall[1]); });
    });
    ::close(lastCall[1]);
    char byte;
    ASSERT_EQ(::read(lastCall[0], &byte, 1), 0);
    ::close(lastCall[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(writer.Pid(), SIGINT);
    writer.Wait();
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == kPrevious || now == reference) << now.size() << " bytes, a mix";
    EXPECT_EQ(ListDir(w / "readonly"), std::vector<std::string>{"model.stl"});
  }
}

// ---------------------------------------------------------------------------------------------
// Open descriptors named by path are written where they point.

void StdoutIntoAPipe(World& w, const std::string& path, int fd) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string received;
  Child writer(nullptr, [&] {
    ::close(ends[0]);
    ::dup2(ends[1], fd);
    ::close(ends[1]);
    return Write(path);
  });
  ::close(ends[1]);
  char chunk[65536];
  for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
    received.append(chunk, static_cast<std::size_t>(n));
  ::close(ends[0]);
  EXPECT_EQ(writer.Wait(), "ok");
  EXPECT_EQ(received.size(), w.Reference.size());
  EXPECT_TRUE(received == w.Reference);
}

// A link of the user's own to /dev/stdout or /dev/fd/N: the walk that follows it ends at the
// descriptor, which is written where it points.
void LinkToADescriptorIntoAPipe(World& w, const std::string& target, int fd) {
  const std::string link = w / "out.stl";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  StdoutIntoAPipe(w, link, fd);
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(ListDir(w.base), (std::vector<std::string>{"out.stl", "shared"}));
}

void DescriptorOpenedToAppend(World& w, const std::string& path, int fd) {
  const std::string file = w / "c.stl";
  WriteFile(file, kPrevious);
  EXPECT_EQ(RunAs(nullptr,
                  [&] {
                    const int opened = ::open(file.c_str(), O_WRONLY | O_APPEND);
                    ::dup2(opened, fd);
                    ::close(opened);
                    return Write(path);
                  }),
            "ok");
  EXPECT_TRUE(ReadFile(file) == kPrevious + w.Reference) << ReadFile(file).size() << " bytes";
  EXPECT_EQ(ListDir(w.base), (std::vector<std::string>{"c.stl", "shared"}));
}

// ---------------------------------------------------------------------------------------------
// Access lists and extended attributes stay with the file, and so does a shared group.

// Whether the file system that holds the tests' files takes access lists, learned once from a
// file of its own: after that, an access list that cannot be set is a failure, not a skip.
bool FileSystemTakesAccessLists() {
  static const bool takes = [] {
    TempDir dir;
    const std::string probe = dir / "probe";
    WriteFile(probe, "");
    return Command("setfacl -m u::rw- " + probe + " 2>&1 && echo set") == "set\n";
  }();
  return takes;
}

void AccessListStays(World& w) {
  if (!FileSystemTakesAccessLists()) GTEST_SKIP() << "the file system takes no access lists";
  const std::string path = w / "listed.stl";
  WriteFile(path, kPrevious);
  Chown(path, 0, w.users->mallory.gid);  // mallory's group may not read, alice may
  // Numeric ids: a name lookup can meet the user database while another test rewrites it.
  const std::string acl =
      "u::rw-,u:" + std::to_string(w.users->alice.uid) + ":rw-,g::---,m::rw-,o::---";
  ASSERT_EQ(Command("setfacl -m " + acl + " " + path + " 2>&1 && echo set"), "set\n");
  ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "test", 4, 0), 0);
  const std::string before = Command("getfacl -pn " + path);
  ASSERT_NE(before.find("user:" + std::to_string(w.users->alice.uid) + ":rw-"), std::string::npos)
      << before;
  ASSERT_FALSE(CanRead(w.users->mallory, path));
  EXPECT_EQ(RunAs(nullptr, [&] { return Write(path); }), "ok");
  EXPECT_EQ(ReadFile(path), w.Reference);
  EXPECT_EQ(Command("getfacl -pn " + path), before);
  char value[16] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "test");
  EXPECT_FALSE(CanRead(w.users->mallory, path)) << "a member of the file's group reads it now";
  EXPECT_TRUE(CanRead(w.users->alice, path));
}

void GroupMemberKeepsTheGroup(World& w) {
  const std::string dir = w / "project";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0770), 0);  // the group may make files here
  Chown(dir, w.users->alice.uid, w.users->project);
  const std::string path = dir + "/shared.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  Chown(path, w.users->alice.uid, w.users->project);
  EXPECT_EQ(RunAs(&w.users->bob, [&] { return Write(path); }), "ok");
  EXPECT_EQ(GroupOf(path), w.users->project);
  EXPECT_EQ(ModeOf(path) & 07777, 0660u);
  EXPECT_TRUE(CanRead(w.users->alice, path)) << "alice lost her file";
  EXPECT_EQ(ReadFile(path), w.Reference);
}

// Root rewrites a file that carries capabilities: the new file carries none, as a file written
// in place loses them, while its mode and its other attributes stay.
void CapabilitiesAreNotCarried(World& w) {
  const std::string path = w / "tool.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  if (Command("setcap cap_net_raw+ep " + path + " 2>&1 && echo set") != "set\n")
    GTEST_SKIP() << "setcap cannot set capabilities here";
  ASSERT_GT(::getxattr(path.c_str(), "security.capability", nullptr, 0), 0);
  ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "test", 4, 0), 0);
  EXPECT_EQ(RunAs(nullptr, [&] { return Write(path); }), "ok");
  EXPECT_EQ(ReadFile(path), w.Reference);
  EXPECT_EQ(::getxattr(path.c_str(), "security.capability", nullptr, 0), -1);
  EXPECT_EQ(Command("getcap " + path), "");
  EXPECT_EQ(::getxattr(path.c_str(), "user.origin", nullptr, 0), 4);
  EXPECT_EQ(ModeOf(path) & 07777, 0755u);
}

// A file that shuts its own group out (0606), rewritten by a user outside that group, who could
// not give a new file the group: the content is copied over it, so that owner, group and mode
// stay and the group is still shut out. Where it cannot be written in place (append-only), the
// write is refused before the host is asked anything.
void GroupShutOutStaysShutOut(World& w) {
  const std::string dir = w / "g";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const auto make = [&](const std::string& path) {
    WriteFile(path, kPrevious);
    ASSERT_EQ(::chmod(path.c_str(), 0606), 0);
    Chown(path, w.users->alice.uid, w.users->project);
  };
  const std::string path = dir + "/shut.stl";
  make(path);
  ASSERT_FALSE(CanRead(w.users->bob, path));
  EXPECT_EQ(RunAs(&w.users->mallory, [&] { return Write(path); }), "ok");
  EXPECT_EQ(ReadFile(path), w.Reference);
  EXPECT_EQ(OwnerOf(path), w.users->alice.uid);
  EXPECT_EQ(GroupOf(path), w.users->project);
  EXPECT_EQ(ModeOf(path) & 07777, 0606u);
  EXPECT_FALSE(CanRead(w.users->bob, path)) << "the group shut out reads the file now";
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"shut.stl"});

  const std::string kept = dir + "/kept.stl";
  make(kept);
  if (Command("chattr +a " + kept + " 2>&1 && echo set") != "set\n")
    GTEST_SKIP() << "chattr cannot make a file append-only here";
  const std::string said = RunAs(&w.users->mallory, [&] { return WriteNotAsked(kept); });
  Command("chattr -a " + kept);
  EXPECT_EQ(said, Refused(EPERM));
  EXPECT_EQ(ReadFile(kept), kPrevious);
  EXPECT_EQ(GroupOf(kept), w.users->project);
  EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"kept.stl", "shut.stl"}));
}

// ---------------------------------------------------------------------------------------------
// A writer killed half way leaves the old file and nothing else.

void KilledHalfWay(World& w) {
  ASSERT_EQ(::mkdir((w / "k").c_str(), 0755), 0);
  const std::string path = w / "k/model.stl";
  WriteFile(path, kPrevious);
  EXPECT_EQ(RunAs(nullptr, [&] { return Write(path, kFacets, kMidway, [] { ::raise(SIGKILL); }); }),
            "killed by signal 9");
  EXPECT_EQ(ReadFile(path), kPrevious);
  EXPECT_EQ(ListDir(w / "k"), std::vector<std::string>{"model.stl"});
}

// ---------------------------------------------------------------------------------------------
// A program that the host starts while a file is written inherits none of its descriptors.

std::string DescriptorsOfAChildProgram() {
  return Command("ls -l /proc/self/fd/ 2>&1");
}

void ChildProgramInheritsNothing(World& w, bool readOnlyDirectory) {
  ASSERT_EQ(::mkdir((w / "d").c_str(), readOnlyDirectory ? 0755 : 0777), 0);
  const std::string path = w / "d/model.stl";
  WriteFile(path, kPrevious);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const std::string said = RunAs(readOnlyDirectory ? &w.users->mallory : nullptr, [&] {
    std::string listing;
    const std::string outcome =
        Write(path, kFacets, kMidway, [&] { listing = DescriptorsOfAChildProgram(); });
    return outcome + "\n" + listing;
  });
  ASSERT_EQ(said.substr(0, 3), "ok\n") << said;
  const std::string seen = said.substr(3);
  ASSERT_NE(seen.find("total"), std::string::npos) << seen;
  EXPECT_EQ(seen.find(w.base), std::string::npos) << seen;
  EXPECT_EQ(seen.find("(deleted)"), std::string::npos) << seen;
  // The staging file of a copy is unnamed in /tmp, which the system shows as "/tmp/#inode".
  EXPECT_EQ(seen.find("/tmp/#"), std::string::npos) << seen;
}

// ---------------------------------------------------------------------------------------------
// A host whose signal handler does not restart calls, writing to a pipe whose reader comes
// late and reads slowly.

void OnAlarm(int) {}

void InterruptedByTheHostsSignals(World& w) {
  const std::string fifo = w / "pipe.stl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Child writer(nullptr, [&] {
    struct sigaction action = {};
    action.sa_handler = OnAlarm;  // no SA_RESTART
    ::sigaction(SIGALRM, &action, nullptr);
    const itimerval often{{0, 500}, {0, 500}};
    ::setitimer(ITIMER_REAL, &often, nullptr);
    return Write(fifo);
  });
  std::string received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer waits in open
    const int end = ::open(fifo.c_str(), O_RDONLY);
    char chunk[16384];
    for (ssize_t n; (n = ::read(end, chunk, sizeof chunk)) > 0;) {
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ::close(end);
    done = true;
  });
  const std::string said = writer.Wait();
  // A writer that gave up before it opened the pipe leaves the reader waiting: let it go.
  while (!done) {
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  EXPECT_EQ(said, "ok");
  EXPECT_TRUE(received == w.Reference) << received.size() << " bytes";
}

// ---------------------------------------------------------------------------------------------
// Names seen by a watcher must not tell the next: an attacker who creates the names that a
// seen one predicts makes no writer fail. The predictions follow the minimal standard generator
// that a writer might draw from.

void PredictedTemporaryNames(World& w) {
  ASSERT_EQ(::mkdir((w / "p").c_str(), 0777), 0);
  const std::string path = w / "p/model.stl";
  const std::string said = RunAs(nullptr, [&] {
    std::vector<std::string> seen;
    const std::string first = Write(path, kFacets, kMidway, [&] { seen = ListDir(w / "p"); });
    for (const std::string& name : seen) {
      unsigned long number = 0;
      if (std::sscanf(name.c_str(), ".model.stl.%lu.tmp", &number) != 1) continue;
      for (unsigned long candidate = number; candidate < 2147483647UL; candidate += 1000000000UL) {
        std::minstd_rand next(static_cast<std::minstd_rand::result_type>(candidate));
        for (int i = 0; i < 200; ++i) {
          char predicted[64];
          std::snprintf(predicted, sizeof predicted, ".model.stl.%09u.tmp",
                        static_cast<unsigned>(next() % 1000000000));
          WriteFile(w / ("p/" + std::string(predicted)), "");
        }
      }
    }
    return first + " " + Write(path);
  });
  EXPECT_EQ(said, "ok ok");
}

// ---------------------------------------------------------------------------------------------

struct Case {
  const char* name;
  std::function<void(World&)> run;
  bool needsUsers = true;
};

// What the test lists show for a case: its name, not its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const Case kCases[] = {
    {"StrangersLinkInStickyDirectory", StrangersLinkInStickyDirectory},
    {"StrangersFileInStickyDirectory", StrangersFileInStickyDirectory},
    {"StrangersLinkFurtherAlong", StrangersLinkFurtherAlong},
    {"WatcherCannotReadTheTemporaryFile", WatcherCannotReadTheTemporaryFile},
    {"WritersCopyingAtOnce", WritersCopyingAtOnce},
    {"InterruptedCopy", InterruptedCopy},
    {"DevStdoutIntoAPipe", [](World& w) { StdoutIntoAPipe(w, "/dev/stdout", 1); }, false},
    {"DevStderrIntoAPipe", [](World& w) { StdoutIntoAPipe(w, "/dev/stderr", 2); }, false},
    {"ProcSelfFdIntoAPipe", [](World& w) { StdoutIntoAPipe(w, "/proc/self/fd/57", 57); }, false},
    {"LinkToDevStdoutIntoAPipe", [](World& w) { LinkToADescriptorIntoAPipe(w, "/dev/stdout", 1); },
     false},
    {"LinkToDevFdIntoAPipe", [](World& w) { LinkToADescriptorIntoAPipe(w, "/dev/fd/57", 57); },
     false},
    {"DevStdoutOpenedToAppend", [](World& w) { DescriptorOpenedToAppend(w, "/dev/stdout", 1); },
     false},
    {"DevFdOpenedToAppend", [](World& w) { DescriptorOpenedToAppend(w, "/dev/fd/56", 56); }, false},
    {"AccessListStays", AccessListStays},
    {"GroupMemberKeepsTheGroup", GroupMemberKeepsTheGroup},
    {"KilledHalfWay", KilledHalfWay, false},
    {"ChildProgramInheritsNothing", [](World& w) { ChildProgramInheritsNothing(w, false); }, false},
    {"ChildProgramInheritsNothingFromACopy",
     [](World& w) { ChildProgramInheritsNothing(w, true); }},
    {"InterruptedByTheHostsSignals", InterruptedByTheHostsSignals, false},
    {"DirectoryOwnersFileInStickyDirectory", DirectoryOwnersFileInStickyDirectory},
    {"ThirdUsersFileInStickyDirectory", ThirdUsersFileInStickyDirectory},
    {"BoundFile", BoundFile, false},
    {"PredictedTemporaryNames", PredictedTemporaryNames, false},
    {"StrangersDirectoryLink", StrangersDirectoryLink},
    {"RootRacesALinkPlantedAtTheName", [](World& w) { RaceWithAPlantedLink(w, false, true); }},
    {"RootRacesALinkPlantedAsAFolder", [](World& w) { RaceWithAPlantedLink(w, true, true); }},
    {"UserRacesALinkPlantedAtTheName", [](World& w) { RaceWithAPlantedLink(w, false, false); }},
    {"UserRacesALinkPlantedAsAFolder", [](World& w) { RaceWithAPlantedLink(w, true, false); }},
    {"CapabilitiesAreNotCarried", CapabilitiesAreNotCarried, false},
    {"GroupShutOutStaysShutOut", GroupShutOutStaysShutOut},
};

class OtherUsersTest : public ::testing::TestWithParam<Case> {};

TEST_P(OtherUsersTest, FileStaysTheUsersAndWhole) {
  std::string why;
  const TestUsers* users = TestUsers::Get(why);
  if (!users && GetParam().needsUsers) GTEST_SKIP() << why;
  World world(users);
  GetParam().run(world);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherUsersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// kill -9 at random moments of a large write, twenty times: the path holds the old file or the
// whole new one every time, and nothing but the finished new file can be left beside it.
TEST(KillLoopTest, KillsDuringALargeWriteLeaveTheOldFileOrTheNew) {
  constexpr int kKills = 20;
  constexpr int kLarge = 10 * kFacets;  // about 8 MB
  TempDir dir;
  const std::string path = dir / "model.stl";
  const std::string reference = Reference(true, kLarge);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAs(nullptr, [&] { return Write(path, kLarge); }), "ok");
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, took.count() * 6 / 5);
  int old = 0, whole = 0, named = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    WriteFile(path, kPrevious);
    Child writer(nullptr, [&] { return Write(path, kLarge); });
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(writer.Pid(), SIGKILL);
    writer.Wait();
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == kPrevious || now == reference)
        << "kill " << kill << ": " << now.size() << " bytes";
    old += now == kPrevious;
    whole += now == reference;
    // A kill between naming the finished temporary file and renaming it over the path (two
    // system calls, longer only when the writer is preempted right there) leaves that one whole
    // file: nothing else may be left.
    for (const std::string& name : ListDir(dir.Path())) {
      if (name == "model.stl") continue;
      EXPECT_EQ(name.rfind(".model.stl.", 0), 0u) << "kill " << kill << ": " << name;
      EXPECT_EQ(ReadFile(dir / name), reference) << "kill " << kill << ": " << name;
      ::unlink((dir / name).c_str());
      ++named;
    }
  }
  std::printf(
      "%d kills within %ld us of writing: %d left the old file, %d the new, %d a whole "
      "temporary file\n",
      kKills, static_cast<long>(took.count()), old, whole, named);
}

}  // namespace
}  // namespace Mivo::Test
