// SPDX-License-Identifier: MIT
#include "translate/model/SharedStorage.h"

#include <sys/mman.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace Mivo::Translate {

namespace {

// Reserves one shared mapping, halving the request until the system grants it, and hands out
// aligned blocks by moving used_ forward. At turns a block's offset back into a pointer.
constexpr std::size_t kLeast = std::size_t{64} << 20;

}  // namespace

SharedStorage::SharedStorage(std::size_t capacity) {
  // Where the system counts what is reserved, not what is used, ask for less.
  for (capacity_ = capacity; capacity_ >= kLeast; capacity_ /= 2) {
    void* data = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data != MAP_FAILED) {
      data_ = static_cast<std::byte*>(data);
      return;
    }
  }
  throw std::system_error(errno, std::generic_category(), "could not reserve memory for the model");
}

SharedStorage::~SharedStorage() {
  ::munmap(data_, capacity_);
}

void* SharedStorage::Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) {
  // Rounds up to the next multiple: 10 used bytes at alignment 8 give 16.
  const std::uint64_t at = (used_ + alignment - 1) / alignment * alignment;
  // Subtracting from capacity_ avoids a sum that a huge size could wrap round.
  if (at > capacity_ || bytes > capacity_ - at) throw std::bad_alloc();
  offset = at;
  used_ = at + bytes;
  return data_ + at;
}

void* SharedStorage::At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) {
  // Checked against capacity_, because used_ does not count blocks that another process allocated.
  if (offset > capacity_ || bytes > capacity_ - offset || offset % alignment != 0)
    throw std::runtime_error("the reader's model refers to data that it does not hold");
  return data_ + offset;
}

}  // namespace Mivo::Translate
