#pragma once

#include <cstddef>
#include <memory>

#include "host/Vector.h"
#include "stl/WriteBehind.h"

namespace Mivo {

// The normals of the binary records in the output buffers, left to whichever thread writes each
// buffer: the writer notes a record's cross product as it fills the record's corners, and the
// buffer's finisher normalises them into the records' first 12 bytes. Records of one buffer lie
// one after the other. Owned by one binary write; declared before its OutputFile, so that the
// file's writing thread has stopped before this object goes.
class PendingNormals {
 public:
  PendingNormals(std::size_t recordSize, std::size_t bufferSize, bool reverse);

  // The finisher to give the output file.
  BufferFinisher Finisher() { return BufferFinisher{&PendingNormals::Finish, this}; }
  // Room for the cross products of the n records that start at record in the given buffer.
  Vector* Reserve(int buffer, char* record, std::size_t n) {
    Buffer& b = buffers_[buffer];
    if (b.count == 0) b.first = record;
    Vector* room = &b.cross[b.count];
    b.count += n;
    return room;
  }
  // Gives back the room of n records that were not written after all.
  void GiveBack(int buffer, std::size_t n) { buffers_[buffer].count -= n; }

 private:
  struct Buffer {
    char* first = nullptr;  // the buffer's first record
    std::size_t count = 0;
    std::unique_ptr<Vector[]> cross;  // one for each record, as many as a buffer can hold
  };

  static void Finish(void* self, int buffer);
  template <bool kReverse>
  void Normalise(Buffer& b) const;

  std::size_t recordSize_;
  bool reverse_;
  Buffer buffers_[2];
};

}  // namespace Mivo
