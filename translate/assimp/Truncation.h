// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Mivo::Translate {

// Formats that declare how much they hold (PLY, OFF) are checked against what the file holds,
// before assimp reads them: assimp hangs, crashes or silently reads part of such a file when it
// is cut short. Throws std::runtime_error naming the file when it ends before what it declares,
// or when an OFF face names a vertex that the file does not have.
// Files of other formats, and files that cannot be opened (assimp reports those), pass.
void CheckNotCutShort(const std::string& path);

// For an OBJ file that ends in the middle of a statement, as a file cut short does, the size of
// its whole lines before that statement; none for any other file. A last line without a line
// end is whole unless the statement on it is incomplete.
std::optional<std::size_t> WholeLinesBeforeACut(const std::string& path);

}  // namespace Mivo::Translate
