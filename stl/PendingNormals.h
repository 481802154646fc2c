#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/Vector.h"
#include "stl/Prefetch.h"
#include "stl/WriteBehind.h"

namespace Mivo {

// The normals of the binary records in the output buffers, left to whichever thread writes each
// buffer: the writer notes a record's cross product as it fills the record's corners, and the
// buffer's finisher normalises them into the records' first 12 bytes. Records of one buffer lie
// one after the other. Owned by one binary write; declared before its OutputFile, so that the
// file's writing thread has stopped before this object goes.
class PendingNormals {
 public:
  // Room for a file of the given number of records (reserved a batch of at most batch at a time)
  // in buffers of bufferSize bytes.
  PendingNormals(std::size_t recordSize, std::size_t bufferSize, std::uint64_t records,
                 std::size_t batch, bool reverse);

  // The finisher to give the output file.
  BufferFinisher Finisher() { return BufferFinisher{&PendingNormals::Finish, this}; }
  // Room for the cross products of the n records that start at record in the given buffer.
  Vector* Reserve(int buffer, char* record, std::size_t n) {
    Buffer& b = buffers_[buffer];
    if (b.count + n > b.capacity) Grow(b);
    if (b.count == 0) b.first = record;
    if (b.count + kAhead + n <= b.capacity)
      PrefetchForWrite(&b.cross[b.count + kAhead], n * sizeof(Vector));
    Vector* room = &b.cross[b.count];
    b.count += n;
    return room;
  }
  // Gives back the room of n records that were not written after all.
  void GiveBack(int buffer, std::size_t n) { buffers_[buffer].count -= n; }

 private:
  static constexpr std::size_t kAhead = 64;  // records

  struct Buffer {
    char* first = nullptr;  // the buffer's first record
    std::size_t count = 0;
    std::unique_ptr<Vector[]> cross;  // one for each record the buffer can hold
    std::size_t capacity = 0;
  };

  // Room for a whole buffer's records, in case the host answers more facets than it counted.
  void Grow(Buffer& b);

  static void Finish(void* self, int buffer);
  template <bool kReverse>
  void Normalise(Buffer& b) const;

  std::size_t recordSize_;
  std::size_t fullCapacity_;  // the records of a full buffer, and a batch beyond them
  bool reverse_;
  Buffer buffers_[2];
};

}  // namespace Mivo
