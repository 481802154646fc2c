// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Mivo::Translate {

// The memory a process tree takes: the resident memory of each of its processes, and the files
// in shared memory (on /dev/shm, and memfd's) that they hold open or have mapped, which live in
// memory without being anyone's resident memory. The /dev/shm files seen are remembered, so that
// one written and closed still counts while it exists, and those made since the tree began can
// be removed when it has ended. Files of /dev/shm that no process of the tree was seen holding
// are neither counted nor touched: they may be other programs' of the same user.
class TreeMemory {
 public:
  // The tree begins now: files born before are never removed.
  TreeMemory();
  ~TreeMemory();
  TreeMemory(const TreeMemory&) = delete;
  TreeMemory& operator=(const TreeMemory&) = delete;

  // The bytes of the trees below `roots`, each process and each file counted once. Cheap enough
  // for every few milliseconds: the files the tree holds are sought every kSearchEvery only, and
  // those found followed in between.
  std::uint64_t Bytes(const std::vector<pid_t>& roots);
  // Seeks the files the trees below `roots` hold now, before they are ended; but not those of
  // `writer`, when it is not 0: the user's output, which a worker writes once it has read.
  void LastLook(const std::vector<pid_t>& roots, pid_t writer);
  // Removes the remembered files made since the tree began that still stand where they were
  // seen; call it once the tree has ended, so that nothing of it writes them any more.
  void RemoveMadeFiles();

  static constexpr std::chrono::milliseconds kSearchEvery{50};

 private:
  using Key = std::pair<dev_t, ino_t>;
  struct File {
    std::string name;  // below /dev/shm
    bool made;         // born since the tree began
  };
  struct Seen;
  // A file found held, and where it can be looked at again without a search: a descriptor's or a
  // mapping's link under /proc.
  struct Held {
    Key key;
    std::string link;
  };

  std::uint64_t Look(const std::vector<pid_t>& roots, bool search, pid_t writer);
  // The file `name` from `dir` leads to, as statx tells it with `flags`.
  bool Describe(int dir, const char* name, int flags, Seen& seen) const;
  // Whether a path names something below /dev/shm.
  bool OnShm(const char* path) const;
  void SearchDescriptors(pid_t pid);
  void SearchMappings(pid_t pid);
  // A file the tree holds, found at `link`: counted once a look, remembered under `name` if it
  // is on /dev/shm and stands there.
  void Count(const Seen& file, const std::string& link, const char* name);
  // What of a file the tree takes: all of one it made, what it added to an older one (a model
  // kept in shared memory costs its reader nothing).
  std::uint64_t Taken(const Seen& file);
  // Whether `name` below /dev/shm is the file `key` now; the file's figures into `file`.
  bool StandsAt(const std::string& name, const Key& key, Seen& file) const;
  std::uint64_t CountRemembered();
  // Whether a remembered file no longer at its name has another in /dev/shm: then `file` has it.
  bool Renamed(const Key& key, File& file) const;

  int shm_ = -1;           // /dev/shm, where it leads (O_PATH)
  std::string shmPrefix_;  // its path, with a slash
  dev_t shmDevice_ = 0;
  struct timespec begun_ {};  // by the coarse clock the file systems stamp files with
  std::chrono::steady_clock::time_point searched_;
  std::map<Key, File> remembered_;
  std::map<Key, std::uint64_t> older_;  // files born before the tree: their bytes when first seen
  std::vector<Held> held_;              // at the last search
  std::set<Key> counted_;               // in the present look
  std::uint64_t fileBytes_ = 0;
  std::vector<char> buffer_;  // for what /proc answers
};

}  // namespace Mivo::Translate
