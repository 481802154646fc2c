// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Mivo::Translate {

// The regular files of a directory whose names begin with prefix and end with suffix, as they
// stand, to tell afterwards which ones a run wrote: a written file is new or has another inode,
// size or modification time.
class DirectorySnapshot {
 public:
  DirectorySnapshot(std::string directory, std::string prefix, std::string suffix);
  // Names of the files that are new or replaced since the snapshot, in name order (file times
  // are too coarse to tell the order they were written in).
  std::vector<std::string> ChangedFiles() const;
  // Names of the files as the snapshot found them, in name order.
  std::vector<std::string> Names() const;

 private:
  struct Stamp {
    std::uint64_t device, inode, size;
    std::int64_t seconds, nanoseconds;
    bool operator==(const Stamp& o) const {
      return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
             nanoseconds == o.nanoseconds;
    }
  };
  std::map<std::string, Stamp> Take() const;

  std::string directory_, prefix_, suffix_;
  std::map<std::string, Stamp> before_;
};

struct StlFileFacts {
  std::string path;
  bool known = false;  // false for a file that is no regular file
  std::uint64_t facets = 0;
  std::uint64_t bytes = 0;
};

// Facet count and size of a file we wrote: the count from a binary header, or the facets of an
// ASCII file counted. Nothing is known of a device or pipe.
StlFileFacts ReadStlFileFacts(const std::string& path, bool ascii);

}  // namespace Mivo::Translate
