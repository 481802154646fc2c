#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "translate/ModelStorage.h"
#include "translate/UniqueFd.h"

namespace Mivo::Translate {

// A memory file (memfd) for a model's arrays, made before a reader process is started so that
// both processes hold it. Throws std::system_error when the system refuses.
UniqueFd MakeMemoryFile();

// The reader's side: fills the memory file. The file grows in chunks, each mapped on its own,
// so blocks never move; pages that are never written take no memory. Does not own the file.
class SharedStorage final : public ModelStorage {
 public:
  explicit SharedStorage(int fd) : fd_(fd) {}
  ~SharedStorage() override;
  SharedStorage(const SharedStorage&) = delete;
  SharedStorage& operator=(const SharedStorage&) = delete;

  void* Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) override;
  void* At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) override;

 private:
  struct Chunk {
    std::uint64_t offset;
    std::size_t bytes;
    std::byte* data;
  };
  int fd_;
  std::vector<Chunk> chunks_;  // in offset order
  std::uint64_t used_ = 0;     // end of the last block handed out
};

// The host's side: the whole memory file, mapped read-only once the reader is done with it and
// sealed, so that nothing can change or shrink it under the mapping. Owns the file. Blocks are
// only looked up; Allocate throws std::logic_error.
class MappedStorage final : public ModelStorage {
 public:
  // Throws std::system_error when the file cannot be sealed or mapped.
  explicit MappedStorage(UniqueFd fd);
  ~MappedStorage() override;
  MappedStorage(const MappedStorage&) = delete;
  MappedStorage& operator=(const MappedStorage&) = delete;

  void* Allocate(std::size_t bytes, std::size_t alignment, std::uint64_t& offset) override;
  void* At(std::uint64_t offset, std::size_t bytes, std::size_t alignment) override;

 private:
  UniqueFd fd_;
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Mivo::Translate
