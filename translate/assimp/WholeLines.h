// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include <assimp/DefaultIOSystem.h>

namespace Mivo::Translate {

// The file system as assimp sees it, except that one file is read only up to the end of its last
// whole line: an OBJ cut short in the middle of a statement is read as far as it goes, without
// the broken statement. The bytes belong to the caller and must outlive the reading.
class WholeLinesIOSystem final : public Assimp::DefaultIOSystem {
 public:
  WholeLinesIOSystem(std::string path, const char* data, std::size_t size);
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;

 private:
  std::string path_;
  const char* data_;
  std::size_t size_;  // up to the last line end
  Assimp::IOStream* open_ = nullptr;
};

}  // namespace Mivo::Translate
