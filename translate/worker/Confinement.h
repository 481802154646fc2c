// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "translate/cli/Arguments.h"

namespace Mivo::Translate {

// What a worker may touch once confined: folders (or files) read, folders (or files) written
// and read, and folders where it may make, open and remove files by name without listing them.
struct WorkerFiles {
  std::vector<std::string> read, write, unlisted;
};

// The files a worker of args needs: the libraries, the system's configuration, /proc, /sys and
// /dev, the program's own tree (its reader modules), the folders of the inputs (every folder
// with --allow-outside-references) and the outputs,
// standard output where it is a file, and the temporary folder (TMPDIR, and /tmp) unlisted:
// standard input is staged there, and the file that the plug-in rewrites in place.
WorkerFiles FilesOfWorker(const Arguments& args);

// Confines the calling process for good, before it starts any thread: seccomp denies it new
// processes, programs and network sockets (threads still start), and Landlock keeps it to
// files. Each where the kernel offers it; throws std::runtime_error when one offered fails.
void ConfineWorker(const WorkerFiles& files);

// Lines for --version naming what the kernel does not offer of the two; "" when it offers both.
std::string ConfinementNotes();

}  // namespace Mivo::Translate
