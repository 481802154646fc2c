// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "translate/model/ModelStorage.h"

namespace Mivo::Translate {

// Memory shared with the reader processes forked after it is made: one reservation, at the same
// address in every process, that a reader fills and the host then reads where it lies. Pages
// take memory only once written, and as shared anonymous memory they count against no file size
// limit. Blocks are handed out one after another and never move. Owns the reservation.
class SharedStorage final : public ModelStorage {
 public:
  // Reserves up to capacity bytes (less where the system grants less, but 64 MiB at least);
  // throws std::system_error when it grants nothing.
  explicit SharedStorage(std::size_t capacity);
  ~SharedStorage() override;
  SharedStorage(const SharedStorage&) = delete;
  SharedStorage& operator=(const SharedStorage&) = delete;

  void* Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) override;
  void* At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) override;

 private:
  std::byte* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::uint64_t used_ = 0;  // in this process
};

}  // namespace Mivo::Translate
