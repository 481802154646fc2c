// SPDX-License-Identifier: MIT
#include "translate/worker/Frames.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Mivo::Translate {

namespace {

// A pipe may give fewer bytes than asked for, so this goes on until size bytes are in. The end of
// the pipe and an error both give false, even after some bytes came; a size of 0 succeeds without
// reading.
bool ReadAll(int fd, char* at, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* at, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, since trying again could loop forever.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFrame(int fd, const std::string& text) {
  if (text.size() > kMaxFrame) return false;
  const std::uint32_t size = static_cast<std::uint32_t>(text.size());
  // Length and text go out from one buffer: "hi" becomes 6 bytes, 4 of length and 2 of text.
  std::string frame(sizeof size, '\0');
  std::memcpy(frame.data(), &size, sizeof size);
  frame += text;
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReadFrame(int fd, std::string& text) {
  std::uint32_t size = 0;
  // The length is checked before the resize, so a garbled one cannot ask for up to 4 GiB.
  if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMaxFrame) return false;
  text.resize(size);
  return ReadAll(fd, text.data(), size);
}

bool FrameBuffer::Add(const char* data, std::size_t size) {
  bytes_.insert(bytes_.end(), data, data + size);
  std::uint32_t announced = 0;
  // Looks at the length as soon as 4 bytes are there, so that an oversized frame is refused before
  // its text gathers.
  if (bytes_.size() >= sizeof announced) {
    std::memcpy(&announced, bytes_.data(), sizeof announced);
    if (announced > kMaxFrame) broken_ = true;
  }
  return !broken_;
}

bool FrameBuffer::Next(std::string& text) {
  std::uint32_t size = 0;
  if (broken_ || bytes_.size() < sizeof size) return false;
  std::memcpy(&size, bytes_.data(), sizeof size);
  if (size > kMaxFrame) {
    broken_ = true;
    return false;
  }
  // The size test above keeps this subtraction from wrapping. With 9 bytes here and a length of
  // 10, 5 are less than 10, so it waits.
  if (bytes_.size() - sizeof size < size) return false;
  text.assign(bytes_.data() + sizeof size, size);
  bytes_.erase(bytes_.begin(), bytes_.begin() + sizeof size + size);
  // The next frame's length may now be at the front.
  if (bytes_.size() >= sizeof size) {
    std::memcpy(&size, bytes_.data(), sizeof size);
    // The frame just taken is still good, so this call returns true and the next one false.
    if (size > kMaxFrame) broken_ = true;
  }
  return true;
}

}  // namespace Mivo::Translate
