// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>

namespace Mivo {

// The files a replacement is written to before it is put in place. Each answer is a new
// close-on-exec descriptor open for reading and writing, or -1 with errno; the caller owns it.

// A new file in `dir` (a descriptor) for the file `name` there. Unnamed where the file system
// can make one, so that a process killed while writing leaves nothing behind: then `tempName`
// stays empty and `mode` is the file's (the umask and the directory's default access list apply,
// as to any new file). Otherwise it gets a fresh random hidden name beside `name`, mode 0600.
int CreateTemporaryFile(int dir, const std::string& name, mode_t mode, std::string& tempName);

// The named way of CreateTemporaryFile, for file systems that make no unnamed files.
int CreateNamedTemporaryFile(int dir, const std::string& name, std::string& tempName);

// Gives the unnamed file `fd` the name `name` in `dir`; answers 0 or errno (EEXIST when the name
// is taken).
int LinkTemporaryFile(int fd, int dir, const std::string& name);

// Gives the unnamed file `fd` a fresh random hidden name beside `name` in `dir`, in `tempName`;
// answers 0 or errno.
int NameTemporaryFile(int fd, int dir, const std::string& name, std::string& tempName);

// A file of our own, unnamed or unlinked at once, that holds content until it is copied over a
// file that cannot be replaced.
int CreateStagingFile();

}  // namespace Mivo
