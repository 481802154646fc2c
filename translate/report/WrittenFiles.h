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

// Tells, as a run goes, which files of a directory whose names begin with prefix and end with
// suffix were just put in place (renamed there, or written over where they stand), in the order
// they came. Watches the directory from construction; owns the watch.
class FileArrivals {
 public:
  FileArrivals(const std::string& directory, std::string prefix, std::string suffix);
  ~FileArrivals();
  FileArrivals(const FileArrivals&) = delete;
  FileArrivals& operator=(const FileArrivals&) = delete;
  // The names that arrived since the last call, each once, without waiting. Empty also when
  // the system lost track (too many at once): Lost() then says so.
  std::vector<std::string> Take();
  bool Lost() const { return lost_; }

 private:
  int fd_ = -1;
  std::string prefix_, suffix_;
  bool lost_ = false;
};

// The facets of an STL file, read back: only for a file whose arrival went unseen.
std::uint64_t CountStlFacets(const std::string& path, bool ascii);

}  // namespace Mivo::Translate
