#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/Vector.h"
#include "stl/OutputFile.h"

namespace Mivo {

// The normals of the binary records in the output buffer, left to the buffer's finisher: the
// writer notes a record's cross product as it fills the record's corners, and the finisher
// normalises them into the records' first 12 bytes just before the buffer is written. Records of
// one buffer lie one after the other. Owned by one binary write.
class PendingNormals {
 public:
  // Room for a file of the given number of records (reserved a batch of at most batch at a time)
  // in a buffer of bufferSize bytes.
  PendingNormals(std::size_t recordSize, std::size_t bufferSize, std::uint64_t records,
                 std::size_t batch, bool reverse);

  // The finisher to give the output file.
  BufferFinisher Finisher() { return BufferFinisher{&PendingNormals::Finish, this}; }
  // Room for the cross products of the n records that start at record.
  Vector* Reserve(char* record, std::size_t n) {
    if (count_ + n > capacity_) Grow();
    if (count_ == 0) first_ = record;
    Vector* room = &cross_[count_];
    count_ += n;
    return room;
  }
  // Gives back the room of n records that were not written after all.
  void GiveBack(std::size_t n) { count_ -= n; }

 private:
  // Room for a whole buffer's records, in case the host answers more facets than it counted.
  void Grow();

  static void Finish(void* self);
  template <bool kReverse>
  void Normalise() const;

  std::size_t recordSize_;
  std::size_t fullCapacity_;  // the records of a full buffer, and a batch beyond them
  bool reverse_;
  char* first_ = nullptr;  // the buffer's first record
  std::size_t count_ = 0;
  std::unique_ptr<Vector[]> cross_;  // one for each record the buffer can hold
  std::size_t capacity_ = 0;
};

}  // namespace Mivo
