/*
 * Holds a model's arrays in a memory file that one side fills and the other reads. SharedStorage
 * grows the file chunk by chunk and hands out blocks by file offset; MappedStorage then seals the
 * file, maps it whole and finds blocks by the same offsets. The writing side's mappings must be
 * gone before the sealing, because the kernel refuses a write seal while a writable shared mapping
 * exists. Both sides check each lookup against the bytes they have mapped.
 */
#include "translate/SharedStorage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace Mivo::Translate {

namespace {

// Chunks grow with the file, so that a large model needs few mappings.
constexpr std::uint64_t kMinChunk = 1 << 20;
constexpr std::uint64_t kMaxChunk = 256 << 20;

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
  return (value + step - 1) / step * step;
}

// Reads errno, so it must directly follow the failed call.
[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

[[noreturn]] void ThrowOutside() {
  throw std::runtime_error("the reader's model refers to data that it does not hold");
}

}  // namespace

UniqueFd MakeMemoryFile() {
  // Sealing has to be allowed at creation, or MappedStorage could not add its seals later. The
  // descriptor closes on exec, so a program started that way needs a duplicate or the flag
  // cleared.
  UniqueFd fd(::memfd_create("mivo-translate-model", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) ThrowSystemError("could not make a memory file for the model");
  return fd;
}

SharedStorage::~SharedStorage() {
  for (const Chunk& chunk : chunks_) ::munmap(chunk.data, chunk.bytes);
}

void* SharedStorage::Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) {
  std::uint64_t at = RoundUp(used_, alignment);
  // Only the last chunk is tried; room left at the end of earlier ones stays unused.
  const bool fits = !chunks_.empty() && at + bytes <= chunks_.back().offset + chunks_.back().bytes;
  if (!fits) {
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = chunks_.empty() ? 0 : chunks_.back().offset + chunks_.back().bytes;
    // A quarter of the file so far, within the limits: 1 MiB for the first chunk, 10 MiB after 40
    // MiB, 256 MiB from 1 GiB on.
    const std::uint64_t wanted = std::clamp(start / 4, kMinChunk, kMaxChunk);
    // A block larger than that gets a chunk of its own size. Whole pages keep the next chunk's
    // start valid as an mmap offset.
    const std::uint64_t size = RoundUp(std::max<std::uint64_t>(bytes, wanted), page);
    // The file must grow before the new range is used: touching a mapped page beyond its end
    // raises SIGBUS.
    if (::ftruncate(fd_, static_cast<off_t>(start + size)) != 0) throw std::bad_alloc();
    void* data =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(start));
    if (data == MAP_FAILED) throw std::bad_alloc();
    chunks_.push_back({start, static_cast<std::size_t>(size), static_cast<std::byte*>(data)});
    // The block opens the new chunk, whose page boundary satisfies any alignment up to a page.
    at = start;
  }
  offset = at;
  used_ = at + bytes;
  const Chunk& chunk = chunks_.back();
  return chunk.data + (at - chunk.offset);
}

// A block lies within one chunk, so a range that runs over a chunk's end is refused even if the
// next chunk exists.
void* SharedStorage::At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) {
  const auto chunk =
      std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                       [](std::uint64_t value, const Chunk& c) { return value < c.offset; });
  if (chunk == chunks_.begin() || offset % alignment != 0) ThrowOutside();
  const Chunk& found = *std::prev(chunk);
  if (offset - found.offset > found.bytes || bytes > found.bytes - (offset - found.offset))
    ThrowOutside();
  return found.data + (offset - found.offset);
}

MappedStorage::MappedStorage(UniqueFd fd) : fd_(std::move(fd)) {
  constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  // Sealed before the size is read, so that the size stays true for the life of the mapping. The
  // seal on sealing itself rules out later changes to the set.
  if (::fcntl(fd_.Get(), F_ADD_SEALS, kSeals) != 0) ThrowSystemError("could not seal the model");
  struct stat info;
  if (::fstat(fd_.Get(), &info) != 0) ThrowSystemError("could not map the model");
  size_ = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of zero; data_ stays null and the destructor has nothing to unmap.
  if (size_ == 0) return;
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_.Get(), 0);
  if (data == MAP_FAILED) ThrowSystemError("could not map the model");
  data_ = static_cast<std::byte*>(data);
}

MappedStorage::~MappedStorage() {
  if (data_) ::munmap(data_, size_);
}

void* MappedStorage::Allocate(std::size_t, std::size_t, std::uint64_t&) {
  throw std::logic_error("a mapped model is read-only");
}

void* MappedStorage::At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) {
  // The offset is checked first, so that size_ - offset cannot wrap below zero.
  if (offset > size_ || bytes > size_ - offset || offset % alignment != 0) ThrowOutside();
  // The pointer is not const, but the pages are read-only: writing through it would fault.
  return data_ + offset;
}

}  // namespace Mivo::Translate
