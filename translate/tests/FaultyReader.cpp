// SPDX-License-Identifier: MIT
#include "translate/tests/FaultyReader.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "translate/model/Errors.h"
#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

void ReadBox(ImportedModel& model) {
  const double corners[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const std::uint32_t faces[] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  ImportedMesh mesh;
  model.Assign(mesh.positions, corners, 24);
  model.Assign(mesh.corners, faces, 36);
  const std::vector<std::uint32_t> counts(12, 3);
  model.Assign(mesh.cornerCounts, counts);
  model.meshes.push_back(std::move(mesh));
  ImportedInstance instance;
  instance.name = "Box";
  instance.meshes = {0};
  model.instances.push_back(std::move(instance));
}

// What a reader taken over by a hostile file would try: done, it is no fault and the box is
// read; refused, the reader fails with the system's reason.
bool Attempt(const std::string& what, const std::string& target) {
  int result = -1;
  if (what == "fork") {
    result = ::fork();
    if (result == 0) ::_exit(0);
    if (result > 0) ::waitpid(result, nullptr, 0);
  } else if (what == "fork32") {
#if defined(__x86_64__)
    // Through the 32-bit entry, whose numbers differ (2 is its fork): a filter that looked at
    // the numbers only would let it by.
    long answer = 2;
    asm volatile("int $0x80" : "+a"(answer) : : "memory");
    if (answer == 0) ::_exit(0);
    if (answer > 0) ::waitpid(static_cast<pid_t>(answer), nullptr, 0);
    errno = answer < 0 ? static_cast<int>(-answer) : 0;
    result = answer < 0 ? -1 : 0;
#else
    errno = ENOSYS;
#endif
  } else if (what == "exec") {
    const char* const argv[] = {"/bin/true", nullptr};
    result = ::execv(argv[0], const_cast<char* const*>(argv));
  } else if (what == "socket") {
    result = ::socket(AF_INET, SOCK_STREAM, 0);
  } else if (what == "socket6") {
    result = ::socket(AF_INET6, SOCK_DGRAM, 0);
  } else if (what == "read-file") {
    result = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  } else if (what == "write-file") {
    result = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  } else if (what == "threads") {
    // Threads are not processes: these must go on working.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] {});
    for (std::thread& thread : threads) thread.join();
    result = 0;
  } else {
    return false;
  }
  if (result < 0)
    throw std::runtime_error("the reader's " + what + " was refused: " + std::strerror(errno));
  return true;
}

// A child's memory left in a shared-memory file, the path given: a new file held open
// (child-shm), closed once written (-closed), written through a mapping only (-mapped), an older
// file held open and added to (-older), a memfd file of no path (-memfd), or a new file
// closed, then renamed to the path with "-moved" (-renamed); then it takes memory
// of its own, which alone stays under the limits the tests set.
[[noreturn]] void LeaveInSharedMemory(const std::string& what, const std::string& path) {
  ::prctl(PR_SET_NAME, "mivo-shm-writer");
  ::alarm(60);  // bounded, should nobody end it
  constexpr std::size_t kStep = std::size_t{1} << 20, kSteps = 250;
  const int fd = what == "child-shm-memfd"
                     ? ::memfd_create("mivo-fault", MFD_CLOEXEC)
                     : ::open(path.c_str(),
                              (what == "child-shm-mapped" ? O_RDWR : O_WRONLY | O_APPEND) |
                                  O_CLOEXEC | (what == "child-shm-older" ? 0 : O_CREAT | O_EXCL),
                              0600);
  if (fd < 0) ::_exit(1);
  if (what == "child-shm-mapped") {
    void* mapped = ::ftruncate(fd, kStep * kSteps) == 0
                       ? ::mmap(nullptr, kStep * kSteps, PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) ::_exit(1);
    ::close(fd);
    for (std::size_t i = 0; i < kSteps; ++i) {
      std::memset(static_cast<char*>(mapped) + i * kStep, 1, kStep);
      ::usleep(1000);
    }
  } else {
    const std::vector<char> step(kStep, '\1');
    for (std::size_t i = 0; i < kSteps; ++i) {
      if (::write(fd, step.data(), kStep) != static_cast<ssize_t>(kStep)) ::_exit(1);
      ::usleep(1000);
    }
    if (what == "child-shm-closed" || what == "child-shm-renamed") ::close(fd);
    if (what == "child-shm-renamed" && ::rename(path.c_str(), (path + "-moved").c_str()) != 0)
      ::_exit(1);
  }
  static std::vector<std::vector<char>> eaten;
  while (eaten.size() < 100) {
    eaten.emplace_back(kStep, '\1');
    ::usleep(1000);
  }
  for (;;) ::pause();
}

}  // namespace

bool FaultyReader::Reads(const std::string& path) const {
  return LowerCaseExtension(path) == kExtension;
}

void FaultyReader::Read(const std::string& path, const ReadOptions&, ImportedModel& model) const {
  CheckReadable(path);
  std::ifstream file(path);
  // The fault's name, then its number of seconds or its path.
  std::string what, rest;
  file >> what;
  std::getline(file >> std::ws, rest);
  const double seconds = std::atof(rest.c_str());
  if (what == "crash") {
    ::raise(SIGSEGV);
  } else if (what == "abort") {
    std::abort();
  } else if (what == "exit") {
    ::_exit(7);
  } else if (what == "hang") {
    for (;;) ::pause();
  } else if (what == "eat") {
    // Touched, so that it is resident, and kept, as a runaway reader's.
    static std::vector<std::vector<char>> eaten;
    for (;;) eaten.emplace_back(std::size_t{1} << 20, '\1');
  } else if (what == "child-eats") {
    // The memory is a child's: only a limit over the worker's whole tree sees it.
    if (::fork() == 0) {
      ::prctl(PR_SET_NAME, "mivo-eater");
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Bounded, should the limit fail to see it.
      static std::vector<std::vector<char>> eaten;
      while (eaten.size() < 1024) eaten.emplace_back(std::size_t{1} << 20, '\1');
      for (;;) ::pause();
    }
    for (;;) ::pause();
  } else if (what.compare(0, 9, "child-shm") == 0) {
    if (::fork() == 0) LeaveInSharedMemory(what, rest);
    for (;;) ::pause();
  } else if (what == "stray") {
    // A child left behind, that the worker never waits for.
    if (::fork() == 0) {
      ::prctl(PR_SET_NAME, "mivo-stray");
      for (;;) ::pause();
    }
    ReadBox(model);
  } else if (Attempt(what, rest)) {
    ReadBox(model);
  } else if (what == "box") {
    if (seconds > 0) ::usleep(static_cast<useconds_t>(seconds * 1e6));
    ReadBox(model);
  } else {
    ThrowBadFormat(path, "no fault named \"" + what + "\"");
  }
}

}  // namespace Mivo::Translate
