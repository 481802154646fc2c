// SPDX-License-Identifier: MIT
// The supervisor's look at a worker's memory, on a tree of processes like a worker's: each one
// holding a few descriptors, a file of /dev/shm and as many mappings as a worker has. Prints the
// time of a look, against the resident memory alone.
//   mivo-watch-bench [--processes 10] [--mappings 70] [--looks 2000]

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "translate/supervisor/TreeMemory.h"
#include "translate/worker/Limits.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a worker's process looks like to the look: descriptors, a shared-memory file it holds
// and has mapped, and mappings of files.
[[noreturn]] void BeAWorker(int index, int mappings) {
  for (int i = 0; i < 4; ++i) ::open("/dev/null", O_RDONLY);
  const std::string name =
      "/dev/shm/mivo-watch-bench-" + std::to_string(::getppid()) + "-" + std::to_string(index);
  const int shm = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (shm >= 0 && ::ftruncate(shm, 1 << 20) == 0)
    std::memset(::mmap(nullptr, 1 << 20, PROT_WRITE, MAP_SHARED, shm, 0), 1, 1 << 20);
  const int self = ::open("/proc/self/exe", O_RDONLY);
  for (int i = 0; i < mappings; ++i) ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, self, 0);
  for (;;) ::pause();
}

// The look before shared-memory files were counted: resident memory over the tree.
std::uint64_t ResidentOnly(pid_t root) {
  std::uint64_t bytes = 0;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    bytes += Mivo::Translate::ResidentBytes(pid);
    Mivo::Translate::AddChildren(pid, pending);
  }
  return bytes;
}

template <class Look>
double MicrosecondsALook(int looks, Look look) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < looks; ++i) look();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / looks;
}

}  // namespace

int main(int argc, char** argv) {
  int processes = 10, mappings = 70, looks = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (option == "--processes") processes = value;
    if (option == "--mappings") mappings = value;
    if (option == "--looks") looks = value;
  }
  Mivo::Translate::TreeMemory memory;
  // A root and the rest its children, as a worker and what a reader of it started.
  const pid_t root = ::fork();
  if (root == 0) {
    ::setpgid(0, 0);
    for (int i = 1; i < processes; ++i)
      if (::fork() == 0) BeAWorker(i, mappings);
    BeAWorker(0, mappings);
  }
  ::usleep(300000);
  std::uint64_t bytes = 0;
  const double search = MicrosecondsALook(looks, [&] { memory.LastLook({root}, 0); });
  // Between searches: a search, then as many looks as fit before the next, timed alone.
  double followed = 0;
  for (int i = 0; i < looks / 10; ++i) {
    memory.LastLook({root}, 0);
    followed += MicrosecondsALook(10, [&] { bytes = memory.Bytes({root}); }) / (looks / 10);
  }
  const double resident = MicrosecondsALook(looks, [&] { ResidentOnly(root); });
  // A supervisor that looks every 10 ms: one search every kSearchEvery, the rest follow.
  const double searches = 1000.0 / Mivo::Translate::TreeMemory::kSearchEvery.count();
  const double perSecond = (searches * search + (100 - searches) * followed) / 1000;
  std::printf(
      "%d processes of %d mappings each, %.1f MiB of which %d MiB in shared-memory "
      "files:\n  a search of their files %.0f us, a look between searches %.0f us "
      "(resident memory alone: %.0f us)\n  looked at every 10 ms: %.1f ms a second "
      "(resident memory alone: %.1f ms)\n",
      processes, mappings, bytes / 1048576.0, processes, search, followed, resident, perSecond,
      resident / 10);
  ::kill(-root, SIGKILL);
  while (::waitpid(-root, nullptr, 0) > 0) {
  }
  memory.RemoveMadeFiles();
  return 0;
}
