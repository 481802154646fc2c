// SPDX-License-Identifier: MIT
#include "translate/worker/Limits.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace Mivo::Translate {

namespace {

// The control group's directories, the process's own first, then its parents up to the root.
std::vector<std::string> ControlGroups() {
  // The variable replaces the whole walk: its directory is the only one looked at, without
  // parents.
  if (const char* given = std::getenv("MIVO_TRANSLATE_CGROUP")) return {given};
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  std::vector<std::string> groups;
  while (std::getline(file, line)) {
    // Only the line of the unified hierarchy (cgroup v2) starts with "0::"; lines of v1
    // controllers are passed over.
    if (line.compare(0, 3, "0::") != 0) continue;
    // Cuts one component per round: "/a/b" gives "/a/b", "/a" and "", the last being
    // /sys/fs/cgroup itself. A path of "/" stops after one round.
    for (std::string path = line.substr(3);; path = path.substr(0, path.find_last_of('/'))) {
      groups.push_back("/sys/fs/cgroup" + path);
      if (path.empty() || path == "/") break;
    }
  }
  return groups;
}

// Gives nullopt for a file that is absent or empty, which callers take as no limit at that level.
std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return line;
}

}  // namespace

std::uint64_t DefaultMemoryLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  // Dividing before multiplying keeps the product from growing past the memory size: 16 GiB gives
  // 12 GiB. 0 stands for a size that is not known.
  std::uint64_t limit = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) *
                                                    static_cast<std::uint64_t>(page) / 4 * 3
                                              : 0;
  // A parent's limit binds its children as well, so every level is read and the smallest value
  // wins.
  for (const std::string& group : ControlGroups()) {
    const std::optional<std::string> line = FirstLine(group + "/memory.max");
    if (!line || *line == "max") continue;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(line->c_str(), &end, 10);
    // Text without digits leaves end at the start and is skipped, as is 0. While limit is still 0,
    // the first value found is taken as it is.
    if (end != line->c_str() && bytes > 0 && (limit == 0 || bytes < limit)) limit = bytes;
  }
  return limit;
}

unsigned UsableCpus() {
  cpu_set_t set;
  unsigned cpus = 0;
  // The affinity mask counts first; the number of CPUs online is used only when the call fails.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  if (cpus == 0) cpus = static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  for (const std::string& group : ControlGroups()) {
    const std::optional<std::string> line = FirstLine(group + "/cpu.max");
    double quota = 0, period = 0;
    if (!line || std::sscanf(line->c_str(), "%lf %lf", &quota, &period) != 2 || period <= 0)
      continue;  // "max PERIOD": no limit
    // Quota over period is CPU time per unit of time, rounded up: "150000 100000" is 1.5 and gives
    // 2, "50000 100000" is 0.5 and gives 1. It can only lower the count.
    cpus = std::min(cpus, static_cast<unsigned>(std::max(1.0, std::ceil(quota / period))));
  }
  return std::max(1u, cpus);
}

std::uint64_t ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  // Three calls, where a stream would take five: the supervisor asks every few milliseconds.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[256];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  // The first two fields of statm are the total and the resident size, in pages: 2560 resident
  // pages of 4096 bytes make 10 MiB.
  unsigned long long size = 0, resident = 0;
  return std::sscanf(text, "%llu %llu", &size, &resident) == 2
             ? resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))
             : 0;
}

void AddChildren(pid_t pid, std::vector<pid_t>& into) {
  char path[64];
  // The task whose number equals the process's own is its first thread, so children started by
  // other threads are not in this list.
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid),
                static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[4096];
  std::string list;
  ssize_t length;
  while ((length = ::read(fd, text, sizeof text)) > 0) list.append(text, length);
  ::close(fd);
  char* stop = nullptr;
  // strtol skips the spaces between numbers and leaves stop at at when no number follows: "12 15 "
  // adds 12 and 15, then ends.
  for (const char* at = list.c_str();; at = stop) {
    const long child = std::strtol(at, &stop, 10);
    if (stop == at) break;
    into.push_back(static_cast<pid_t>(child));
  }
}

// The kernel gives VmHWM in kB, so the shift by 10 turns 2048 into 2097152 bytes. 0 when the line
// is not there.
std::uint64_t PeakMemory() {
  std::ifstream file("/proc/self/status");
  std::string line;
  while (std::getline(file, line))
    if (line.compare(0, 6, "VmHWM:") == 0)
      return std::strtoull(line.c_str() + 6, nullptr, 10) << 10;
  return 0;
}

void ResetPeakMemory() {
  // "5" resets the peak to the present resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace Mivo::Translate
