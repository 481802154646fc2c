/*
 * Builds and throws the errors that concern a file. Describe fills in one FileException for both
 * functions: ThrowFileError throws it as it is, while ThrowBadFormat takes only its text.
 */
#include "translate/Errors.h"

#include <stdexcept>

#include "host/Exception.h"

namespace Mivo::Translate {

namespace {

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

void ThrowBadFormat(const std::string& path, const std::string& reason) {
  const FileException error = Describe(path, FileErrorBadFormat, 0);
  // Thrown as a plain runtime_error, so the reason can follow the standard text; a handler for
  // FileException does not catch it.
  throw std::runtime_error(std::string(error.what()) + (reason.empty() ? "" : ": " + reason));
}

}  // namespace Mivo::Translate
