/*
 * Keeps a model's arrays in separate heap blocks and gives each an offset in one imaginary address
 * range. Allocate hands out rising offsets, which keeps the block list sorted for the binary
 * search in At.
 */
#include "translate/ModelStorage.h"

#include <algorithm>
#include <stdexcept>

namespace Mivo::Translate {

namespace {

constexpr std::size_t kMaxAlignment = 16;

// Rounds up to a multiple of step, which must not be zero: 20 by 16 gives 32.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

void* HeapStorage::Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) {
  (void)alignment;  // new[] aligns for every fundamental type
  offset = end_;
  // The bytes stay put when the list grows, since a block merely holds a pointer to them.
  blocks_.push_back(
      {offset, bytes, std::make_unique<std::byte[]>(std::max<std::size_t>(bytes, 1))});
  end_ = RoundUp(end_ + bytes, kMaxAlignment);
  return blocks_.back().data.get();
}

void* HeapStorage::At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) {
  // Finds the first block that starts after offset; the one before it is the candidate.
  const auto block =
      std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                       [](std::uint64_t value, const Block& b) { return value < b.offset; });
  if (block == blocks_.begin() || offset % alignment != 0)
    throw std::runtime_error("the model refers to data it does not hold");
  const Block& found = *std::prev(block);
  // Compared by subtraction, so that a huge offset or size cannot wrap around and pass.
  if (offset - found.offset > found.bytes || bytes > found.bytes - (offset - found.offset))
    throw std::runtime_error("the model refers to data it does not hold");
  return found.data.get() + (offset - found.offset);
}

}  // namespace Mivo::Translate
