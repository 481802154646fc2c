// SPDX-License-Identifier: MIT
#include "hostmodel/PolygonMesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Mivo::HostModel {

// Builds a mesh in flat arrays: three coordinates per vertex, the corner indices of all polygons
// back to back, and one Polygon each that points into those indices. Reserve belongs before the
// first AddPolygon, because it may move the index array without updating such pointers. Styles are
// attached in two steps: AddPolygonStyleSet returns a position, and SetPolygonStyle ties a polygon
// to it for PolygonRenderStyleIndex to read.
void PolygonMesh::Reserve(std::size_t vertices, std::size_t polygons, std::size_t indices) {
  positions_.reserve(3 * vertices);
  polygons_.reserve(polygons);
  indices_.reserve(indices);
}

std::uint32_t PolygonMesh::AddVertex(double x, double y, double z) {
  positions_.insert(positions_.end(), {x, y, z});
  return vertexCount_++;
}

std::uint32_t PolygonMesh::AddPolygon(const std::uint32_t* indices, std::uint32_t count) {
  if (indices_.capacity() - indices_.size() < count) {
    // Grown by hand, so that the polygons can be moved over while the old array still stands.
    std::vector<std::uint32_t> grown;
    // Doubling keeps repeated growth cheap, and the other operand covers an empty array or a large
    // polygon: capacity 4, size 3 and count 10 give 13.
    grown.reserve(std::max(2 * indices_.capacity(), indices_.size() + count));
    grown.assign(indices_.begin(), indices_.end());
    // Each pointer keeps its offset from the start of the array. Missing polygons hold null and
    // have no offset to carry over.
    for (Polygon& polygon : polygons_)
      if (polygon.present_) polygon.indices_ = grown.data() + (polygon.indices_ - indices_.data());
    indices_.swap(grown);
  }
  const std::size_t offset = indices_.size();
  // The room was ensured above, so this insert does not reallocate and the pointers of earlier
  // polygons stay valid.
  indices_.insert(indices_.end(), indices, indices + count);
  polygons_.emplace_back(indices_.data() + offset, count, true);
  return polygonCount_++;
}

// A missing polygon still takes a number, so the polygons after it keep their positions.
std::uint32_t PolygonMesh::AddMissingPolygon() {
  polygons_.emplace_back(nullptr, 0, false);
  return polygonCount_++;
}

std::uint32_t PolygonMesh::AddPolygonStyleSet(const IdSet& ids) {
  styleSets_.Add(ids);
  return static_cast<std::uint32_t>(styleSets_.Size() - 1);
}

void PolygonMesh::SetPolygonStyle(std::uint32_t polygon, std::uint32_t setPosition) {
  // Polygons skipped so far are filled with kNoStyle: a first call for polygon 3 makes four
  // entries, of which 0 to 2 have no style.
  if (polygonStyle_.size() <= polygon) polygonStyle_.resize(polygon + 1, kNoStyle);
  polygonStyle_[polygon] = setPosition;
}

IsValueSpecifiedEnum PolygonMesh::PolygonRenderStyleIndex(std::uint32_t i,
                                                          std::uint32_t& index) const {
  // The array reaches only as far as the highest polygon given a style, so an i beyond it also
  // means none. index is then left unchanged.
  if (i >= polygonStyle_.size() || polygonStyle_[i] == kNoStyle) return ValueNotSpecified;
  index = polygonStyle_[i];
  return ValueSpecified;
}

void PolygonMesh::ThrowBadVertex(std::uint32_t index) const {
  throw std::out_of_range("mesh " + id_.Str() + " has no vertex " + std::to_string(index));
}

}  // namespace Mivo::HostModel
