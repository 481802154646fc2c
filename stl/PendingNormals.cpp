#include "stl/PendingNormals.h"

#include "stl/ByteOrder.h"
#include "stl/FacetNormal.h"

namespace Mivo {

PendingNormals::PendingNormals(std::size_t recordSize, std::size_t bufferSize, bool reverse)
    : recordSize_(recordSize), reverse_(reverse) {
  for (Buffer& b : buffers_) b.cross.reset(new Vector[bufferSize / recordSize]);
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
