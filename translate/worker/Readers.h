// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "translate/model/ModelReader.h"

namespace Mivo::Translate {

// The reader for a file: the first built-in reader that takes it; assimp takes any file that
// the others do not. The readers live as long as the process, and a reader module once loaded
// stays for the files that follow.
const ModelReader& ReaderFor(const std::string& path);

// Whether a file found in a folder is a model to convert, by its extension: one that a reader
// knows.
bool IsModelFileName(const std::string& path);

}  // namespace Mivo::Translate
