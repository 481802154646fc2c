// SPDX-License-Identifier: MIT
#include "bench/Replacement.h"

#include <algorithm>

#include "host/Exception.h"
#include "output/OutputFile.h"

namespace Mivo::Bench {

// Hands the bytes to an OutputFile in pieces of at most kBufferSize and commits after the last; a
// FileException from any step becomes false, while other exceptions pass through.
bool Replace(const std::string& path, const std::vector<char>& bytes, bool synced) {
  try {
    OutputFile out(UTF8String(path), "wb",
                   synced ? OutputFile::Durability::kSynced : OutputFile::Durability::kUnsynced);
    out.ReserveSize(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += OutputFile::kBufferSize) {
      // The last piece may be shorter; empty bytes skip the loop and still commit.
      const std::size_t n = std::min(OutputFile::kBufferSize, bytes.size() - at);
      out.Write(bytes.data() + at, n);
    }
    out.Commit();
    return true;
  } catch (const FileException&) {
    return false;
  }
}

}  // namespace Mivo::Bench
