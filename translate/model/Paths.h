// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace Mivo::Translate {

// The directory part of a path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);

// The file name without its directory and its last extension.
std::string BaseName(const std::string& path);

// A file name's extension after its last dot, in lower case; empty when it has none.
std::string LowerCaseExtension(const std::string& path);

}  // namespace Mivo::Translate
