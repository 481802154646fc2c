/*
 * Collects cross products while records fill the output buffer, then turns them into float normals
 * chunk by chunk when the finisher runs; entry k belongs to the k-th record after first_.
 */
#include "stl/PendingNormals.h"

#include <algorithm>

#include "stl/ByteOrder.h"
#include "stl/FacetNormal.h"

namespace Mivo {

PendingNormals::PendingNormals(std::size_t recordSize, std::size_t bufferSize,
                               std::uint64_t records, std::size_t batch, bool reverse)
    : recordSize_(recordSize), fullCapacity_(bufferSize / recordSize + batch), reverse_(reverse) {
  // A small file needs no more than its own records; the last batch may ask for room beyond them.
  capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(fullCapacity_, records + batch));
  cross_.reset(new Vector[capacity_]);
}

// Frees the old array, so pointers from earlier Reserve calls dangle; Reserve grows before taking
// its own.
void PendingNormals::Grow() {
  std::unique_ptr<Vector[]> grown(new Vector[fullCapacity_]);
  std::copy(cross_.get(), cross_.get() + count_, grown.get());
  cross_ = std::move(grown);
  capacity_ = fullCapacity_;
}

void PendingNormals::Finish(void* self) {
  auto& normals = *static_cast<PendingNormals*>(self);
  if (normals.reverse_) {
    normals.Normalise<true>();
  } else {
    normals.Normalise<false>();
  }
  // With the count at zero, the next Reserve takes a new first_ for the refilled buffer.
  normals.count_ = 0;
}

template <bool kReverse>
void PendingNormals::Normalise() const {
  constexpr std::size_t kChunk = 16;
  float normal[kChunk][3];
  for (std::size_t k = 0; k < count_; k += kChunk) {
    // The last chunk may be short: 35 pending normals go as 16, 16 and 3.
    const std::size_t n = count_ - k < kChunk ? count_ - k : kChunk;
    FloatFacetNormals(&cross_[k], static_cast<int>(n), normal);
    for (std::size_t j = 0; j < n; ++j)
      WriteFloats(first_ + (k + j) * recordSize_, normal[j], kReverse);
  }
}

}  // namespace Mivo
