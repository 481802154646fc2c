// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace Mivo::Translate {

// Where an ImportedModel keeps its large arrays: blocks that never move once handed out, each
// known by its offset, so that a model can be handed to another process that sees the same
// storage at another address. SharedStorage.h has the memory that reader processes fill.
class ModelStorage {
 public:
  virtual ~ModelStorage() = default;
  // A new block of bytes at the given alignment (a power of two up to 16); sets offset.
  // Throws std::bad_alloc when the storage cannot grow.
  virtual void* Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) = 0;
  // The block at offset; throws std::runtime_error when [offset, offset + bytes) is not inside
  // the storage or offset is not aligned.
  virtual void* At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) = 0;
};

}  // namespace Mivo::Translate
