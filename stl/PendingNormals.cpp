#include "stl/PendingNormals.h"

#include <algorithm>

#include "stl/ByteOrder.h"
#include "stl/FacetNormal.h"

namespace Mivo {

PendingNormals::PendingNormals(std::size_t recordSize, std::size_t bufferSize,
                               std::uint64_t records, std::size_t batch, bool reverse)
    : recordSize_(recordSize), fullCapacity_(bufferSize / recordSize + batch), reverse_(reverse) {
  // A small file needs no more than its own records; the last batch may ask for room beyond them.
  const std::size_t capacity =
      static_cast<std::size_t>(std::min<std::uint64_t>(fullCapacity_, records + batch));
  for (Buffer& b : buffers_) {
    b.cross.reset(new Vector[capacity]);
    b.capacity = capacity;
  }
}

void PendingNormals::Grow(Buffer& b) {
  std::unique_ptr<Vector[]> grown(new Vector[fullCapacity_]);
  std::copy(b.cross.get(), b.cross.get() + b.count, grown.get());
  b.cross = std::move(grown);
  b.capacity = fullCapacity_;
}

void PendingNormals::Finish(void* self, int buffer) {
  auto& normals = *static_cast<PendingNormals*>(self);
  Buffer& b = normals.buffers_[buffer];
  if (normals.reverse_) {
    normals.Normalise<true>(b);
  } else {
    normals.Normalise<false>(b);
  }
  b.count = 0;
}

template <bool kReverse>
void PendingNormals::Normalise(Buffer& b) const {
  constexpr std::size_t kChunk = 16;
  float normal[kChunk][3];
  for (std::size_t k = 0; k < b.count; k += kChunk) {
    const std::size_t n = b.count - k < kChunk ? b.count - k : kChunk;
    FloatFacetNormals(&b.cross[k], static_cast<int>(n), normal);
    for (std::size_t j = 0; j < n; ++j)
      WriteFloats(b.first + (k + j) * recordSize_, normal[j], kReverse);
  }
}

}  // namespace Mivo
