// SPDX-License-Identifier: MIT
#include "translate/model/Errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "host/Exception.h"
#include "host/FilePtr.h"

namespace Mivo::Translate {

namespace {

// Turns file failures into exceptions that name the path. File errors carry a code and a system
// error number, while a bad format becomes a plain runtime_error built from the same wording, so
// both kinds of message read alike.
FileException Describe(const std::string& path, FileErrorCodeEnum code, int errnum) {
  FileException error;
  error.SetErrorCode(code);
  error.SetReporter(ComponentRoleHost);
  error.SetFileName(UTF16String(UTF8String(path)));
  error.SetSystemError(errnum);
  return error;
}

}  // namespace

void ThrowFileError(const std::string& path, FileErrorCodeEnum code, int errnum) {
  throw Describe(path, code, errnum);
}

void CheckReadable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // Copied at once, since building the exception may change errno.
    const int error = errno;
    ThrowFileError(path, error == ENOENT ? FileErrorNotFound : FileErrorReadFailed, error);
  }
  // Opening a folder for reading can succeed on POSIX systems, so it is refused here with EISDIR
  // supplied by hand.
  if (S_ISDIR(info.st_mode)) ThrowFileError(path, FileErrorReadFailed, EISDIR);
  FilePtr file(UTF8String(path), "rb");
  if (!file) {
    const int error = file.OpenError();
    ThrowFileError(path, error == EACCES ? FileErrorAccessDenied : FileErrorReadFailed, error);
  }
}

void ThrowBadFormat(const std::string& path, const std::string& reason) {
  const FileException error = Describe(path, FileErrorBadFormat, 0);
  // An empty reason adds no colon.
  throw std::runtime_error(std::string(error.what()) + (reason.empty() ? "" : ": " + reason));
}

}  // namespace Mivo::Translate
