// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "translate/model/ImportedModel.h"
#include "translate/model/ModelReader.h"

namespace Mivo::Translate {

// What a reader process may take before it is stopped.
struct ReaderLimits {
  double seconds = 600.0;
  std::uint64_t memoryBytes = 0;  // resident memory, the shared model included
};

// Reads a file with reader in a child process of our own, so that a reader that crashes, hangs
// or exhausts memory on a damaged file ends in a clear message and leaves the host unharmed.
// The arrays come back in memory shared with the child, read where the child wrote them. Throws
// std::runtime_error with the message (the reader's own, or what became of it, naming the
// file), or HostModel::Interrupted when a stop signal comes meanwhile (see Signals.h; the
// caller has one thread, so that the child may run anything); the child is stopped and reaped
// before anything is thrown.
ImportedModel ReadInChildProcess(const ModelReader& reader, const std::string& path,
                                 const ReadOptions& options, const ReaderLimits& limits);

// Three quarters of the machine's memory.
std::uint64_t DefaultMemoryLimit();

}  // namespace Mivo::Translate
