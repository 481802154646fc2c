// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Mivo::Translate {

// The messages between the supervisor and its workers through a pipe: each a 4-byte length
// (in the machine's order: both ends are this program on this machine), then its text, a JSON
// object.
constexpr std::size_t kMaxFrame = std::size_t{64} << 20;

// Writes all of size bytes, again after interruptions; false when a write fails (errno says why).
bool WriteAll(int fd, const char* at, std::size_t size);

// Writes one frame; false when the pipe is closed or broken.
bool WriteFrame(int fd, const std::string& text);

// Reads one frame, waiting for it; false at the end of the pipe or on a frame that is too long.
bool ReadFrame(int fd, std::string& text);

// Frames gathered from a descriptor read without waiting, as bytes come.
class FrameBuffer {
 public:
  // Appends what was read; false once a frame announces more than kMaxFrame bytes.
  bool Add(const char* data, std::size_t size);
  // Moves the next whole frame into text; false while none is whole.
  bool Next(std::string& text);

 private:
  std::vector<char> bytes_;
  bool broken_ = false;
};

}  // namespace Mivo::Translate
