// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Mivo::Translate {

// What the machine, or the control group the process runs in, lets it use. The control group
// is the one /proc/self/cgroup names under /sys/fs/cgroup, with its parents; the environment
// variable MIVO_TRANSLATE_CGROUP names another directory holding memory.max and cpu.max.

// The smaller of three quarters of the machine's memory and the control group's memory.max.
std::uint64_t DefaultMemoryLimit();

// The CPUs the process may use: those of its affinity mask, fewer when the control group's
// cpu.max allows less time; 1 at least.
unsigned UsableCpus();

// The resident memory of a process, 0 when it is gone.
std::uint64_t ResidentBytes(pid_t pid);

// Adds the processes that a process's first thread started (as /proc lists them) to `into`.
void AddChildren(pid_t pid, std::vector<pid_t>& into);

// The highest resident memory of this process since the last ResetPeakMemory.
std::uint64_t PeakMemory();
void ResetPeakMemory();

}  // namespace Mivo::Translate
