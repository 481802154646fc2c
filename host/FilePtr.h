// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

// Owns a C stream opened from a UTF-8 path and an fopen mode, or made from a descriptor it then
// owns; closes it when destroyed. Streams are close-on-exec: a program that the host starts does
// not inherit them. Close() closes earlier and tells whether everything buffered reached the file.
class MIVO_API FilePtr {
 public:
  FilePtr(const UTF8String& path, const char* mode);
  // Takes over `fd` (closed here also when no stream can be made of it); `mode` must suit how it
  // was opened and does not truncate or reposition it.
  FilePtr(int fd, const char* mode);
  ~FilePtr();
  FilePtr(const FilePtr&) = delete;
  FilePtr& operator=(const FilePtr&) = delete;

  operator std::FILE*() const { return file_; }  // NOLINT: used where a FILE* is expected
  // errno of a failed open, 0 after a successful one.
  int OpenError() const { return openError_; }
  // Closes the stream; answers 0, or the errno of a failed flush or close. Idempotent.
  int Close();

 private:
  std::FILE* file_ = nullptr;
  int openError_ = 0;
};

}  // namespace Mivo
