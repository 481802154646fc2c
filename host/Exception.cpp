// SPDX-License-Identifier: MIT
#include "host/Exception.h"

#include <cstring>

namespace Mivo {

// Out of line, so that the type's identity lives in the host library and an exception thrown by
// a plug-in is caught by type in the host.
Exception::~Exception() = default;

const char* Exception::what() const noexcept {
  return message_.c_str();
}

FileException::FileException() {
  Describe();
}

FileException::~FileException() = default;

void FileException::SetErrorCode(FileErrorCodeEnum code) {
  code_ = code;
  Describe();
}

void FileException::SetFileName(const UTF16String& name) {
  fileName_ = name;
  Describe();
}

void FileException::SetSystemError(int errnum) {
  systemError_ = errnum;
  Describe();
}

void FileException::Describe() {
  switch (code_) {
    case FileErrorNotFound:
      message_ = "file not found";
      break;
    case FileErrorReadFailed:
      message_ = "could not read file";
      break;
    case FileErrorBadFormat:
      message_ = "file format not understood";
      break;
    case FileErrorAccessDenied:
      message_ = "access to file denied";
      break;
    case FileErrorInUse:
      message_ = "file in use";
      break;
    case FileErrorOpenForWriteFailed:
      message_ = "could not open file for writing";
      break;
    case FileErrorWriteFailed:
      message_ = "could not write file";
      break;
    case FileErrorContentTooLarge:
      message_ = "too much content for the file format";
      break;
    default:
      message_ = "file error";
      break;
  }
  if (!fileName_.IsEmpty()) message_ += " \"" + Utf16ToUtf8(fileName_.Str()) + "\"";
  if (systemError_) message_ += std::string(": ") + std::strerror(systemError_);
}

}  // namespace Mivo
