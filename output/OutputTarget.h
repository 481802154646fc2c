// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <string>

#include "output/Descriptor.h"

namespace Mivo {

// What an output path leads to, found before anything is written by a walk of its names
// (output/PathWalk.h): what was vetted is what is written, whatever is planted afterwards. Owns
// the descriptors it holds.
struct OutputTarget {
  enum Kind {
    kNewFile,         // nothing there yet: `dir` and `name` say where the file goes
    kRegularFile,     // an existing regular file, `file`, named `name` in `dir`
    kInPlace,         // a device or pipe, `file`, which is written as it is
    kOpenDescriptor,  // /dev/stdout, /dev/fd/N, /proc/self/fd/N: `file` is a copy of descriptor N
  };
  Kind kind = kNewFile;
  Descriptor dir;  // the directory that holds the file (O_PATH)
  std::string name;
  Descriptor file;  // O_PATH, except for kOpenDescriptor
  struct stat dirInfo = {};
  struct stat info = {};  // of `file`
  // Why the file must get its content by a copy over it rather than by a rename: the errno
  // that renaming over it is known to meet (EBUSY, EPERM), or EPERM where the new file could
  // not keep the group and would be open to more users. 0 when it can be replaced.
  int renameRefusal = 0;
};

// Finds what `path` leads to; answers 0, or the errno of the refusal. In a sticky world-writable
// directory a name anywhere along the way that belongs to neither the caller nor the directory's
// owner is refused with EACCES, whatever the system's own link and file protections are set to;
// so is a write-protected file.
int ResolveOutputTarget(const std::string& path, OutputTarget& target);

// The target's file opened for writing from its descriptor, not truncated, and checked to be
// the same file, still named; -1 with errno when it cannot be.
int OpenTargetForWriting(const OutputTarget& target);

}  // namespace Mivo
