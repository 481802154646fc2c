// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace Mivo::Translate {

// A whole file, mapped read-only for the object's life; empty when it cannot be mapped (or is
// empty, or is no regular file).
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Mivo::Translate
