// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace Mivo {

// Copies the first `size` bytes of `from` over the file `to`, which is not truncated first:
// room is taken before any old byte is overwritten, and the file is cut to size last. Holds an
// exclusive lock on `to` meanwhile, so that our writers copying over one file take turns, and
// holds back the signals that end a process by default, so that the writing thread is not cut
// short half way. `buffer` is scratch space. Answers 0 or errno.
int CopyOverLocked(int from, std::uint64_t size, int to, char* buffer, std::size_t bufferSize);

}  // namespace Mivo
