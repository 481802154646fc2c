// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace Mivo::Bench {

// Replaces the file at `path` with `bytes` as the writers do, through the plug-in's output file,
// synced or not; false when that failed.
bool Replace(const std::string& path, const std::vector<char>& bytes, bool synced);

}  // namespace Mivo::Bench
