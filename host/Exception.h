// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>

#include "host/Enums.h"
#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

// Base of the host's exceptions; says which component raised it.
class MIVO_API Exception : public std::exception {
 public:
  Exception() = default;
  ~Exception() override;
  void SetReporter(ComponentRoleEnum reporter) { reporter_ = reporter; }
  ComponentRoleEnum Reporter() const { return reporter_; }
  const char* what() const noexcept override;

 protected:
  std::string message_ = "translation failed";

 private:
  ComponentRoleEnum reporter_ = ComponentRoleUnknown;
};

// A file could not be opened, written or replaced. what() names the file, what failed and the
// system's reason when there is one.
class MIVO_API FileException : public Exception {
 public:
  FileException();
  ~FileException() override;
  void SetErrorCode(FileErrorCodeEnum code);
  FileErrorCodeEnum ErrorCode() const { return code_; }
  void SetFileName(const UTF16String& name);
  const UTF16String& FileName() const { return fileName_; }
  // The errno behind the failure, 0 for none.
  void SetSystemError(int errnum);
  int SystemError() const { return systemError_; }

 private:
  void Describe();

  FileErrorCodeEnum code_ = FileErrorNone;
  UTF16String fileName_;
  int systemError_ = 0;
};

}  // namespace Mivo
