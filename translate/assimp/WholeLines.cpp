// SPDX-License-Identifier: MIT
#include "translate/assimp/WholeLines.h"

#include <assimp/MemoryIOWrapper.h>

#include <cstdint>

namespace Mivo::Translate {

// Serves one file from the caller's memory, trimmed back to its last line end ("v 1\nf 1" keeps 4
// bytes), and leaves other files to the default system.
WholeLinesIOSystem::WholeLinesIOSystem(std::string path, const char* data, std::size_t size)
    : path_(std::move(path)), data_(data), size_(size) {
  while (size_ > 0 && data_[size_ - 1] != '\n' && data_[size_ - 1] != '\r') --size_;
}

Assimp::IOStream* WholeLinesIOSystem::Open(const char* file, const char* mode) {
  // While that stream is open, a second request for the path reads the disk, untrimmed.
  if (open_ || !ComparePaths(file, path_.c_str())) return DefaultIOSystem::Open(file, mode);
  open_ = new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(data_), size_);
  return open_;
}

void WholeLinesIOSystem::Close(Assimp::IOStream* stream) {
  if (stream != open_ || !stream) return DefaultIOSystem::Close(stream);
  delete open_;
  open_ = nullptr;
}

}  // namespace Mivo::Translate
