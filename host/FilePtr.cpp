#include "host/FilePtr.h"

#include <cerrno>

namespace Mivo {

FilePtr::FilePtr(const UTF8String& path, const char* mode) {
  errno = 0;
  file_ = std::fopen(path.CStr(), mode);
  if (!file_) openError_ = errno ? errno : EIO;
}

FilePtr::~FilePtr() { Close(); }

int FilePtr::Close() {
  if (!file_) return 0;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) return errno ? errno : EIO;
  return 0;
}

}  // namespace Mivo
