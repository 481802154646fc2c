// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "host/Enums.h"

namespace Mivo::Translate {

// Throws the host's FileException for path: what failed and the system's reason (errno, 0 for
// none), in the words the plug-in uses for its own files.
[[noreturn]] void ThrowFileError(const std::string& path, FileErrorCodeEnum code, int errnum);

// Throws FileException unless path names a file that can be opened for reading: readers that
// only say that they could not open a file leave the system's reason unsaid.
void CheckReadable(const std::string& path);

// Throws std::runtime_error for a file whose content is not a model we can read: FileException's
// wording for a bad format, then the reason.
[[noreturn]] void ThrowBadFormat(const std::string& path, const std::string& reason);

}  // namespace Mivo::Translate
