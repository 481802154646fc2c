// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <string>

#include "output/Descriptor.h"

namespace Mivo {

// Where a path leads, found one name at a time from directory descriptors: every link, in the
// path and in every link's target, is read from the descriptor of the link that was vetted and
// followed by the walk itself, never by the kernel. Owns the descriptors it holds.
struct WalkedPath {
  Descriptor dir;  // the directory that holds the last name (O_PATH)
  struct stat dirInfo = {};
  std::string name;  // the last name, after every link
  Descriptor file;   // what the name holds (O_PATH, never a link); none when nothing yet
  struct stat info = {};
  // The path led to one of our own open descriptors, /proc/self/fd/N: N, which is written where
  // it points; -1 otherwise.
  int descriptor = -1;
};

// Walks `path` from the current directory or the root; answers 0, or the errno of the refusal.
// In a sticky world-writable directory a name, link, file or directory, that belongs to neither
// the caller nor the directory's owner is refused with EACCES, at every step, whatever the
// system's own link and file protections are set to.
int WalkPath(const std::string& path, WalkedPath& walked);

}  // namespace Mivo
