// SPDX-License-Identifier: MIT
#include "host/FilePtr.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace Mivo {

FilePtr::FilePtr(const UTF8String& path, const char* mode) {
  const std::string closeOnExec = std::string(mode) + "e";
  do {
    errno = 0;
    file_ = std::fopen(path.CStr(), closeOnExec.c_str());
  } while (!file_ && errno == EINTR);  // a signal while a pipe waits for its other end
  if (!file_) openError_ = errno ? errno : EIO;
}

FilePtr::FilePtr(int fd, const char* mode) {
  errno = 0;
  file_ = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
  if (file_) return;
  openError_ = fd < 0 ? EBADF : errno ? errno : EIO;
  if (fd >= 0) ::close(fd);
}

FilePtr::~FilePtr() {
  Close();
}

int FilePtr::Close() {
  if (!file_) return 0;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool failed = std::ferror(file) != 0;
  // The stream is gone after fclose whatever it answers; an interrupted close has released it.
  if ((std::fclose(file) != 0 && errno != EINTR) || failed) return errno ? errno : EIO;
  return 0;
}

}  // namespace Mivo
