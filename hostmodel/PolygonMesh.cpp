#include "hostmodel/PolygonMesh.h"

#include <stdexcept>
#include <string>

namespace Mivo::HostModel {

const std::uint32_t* Polygon::VertexIndices() const { return mesh_->IndexData() + offset_; }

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
  polygons_.emplace_back(this, static_cast<std::uint32_t>(indices_.size()), count, true);
  indices_.insert(indices_.end(), indices, indices + count);
  return PolygonCount() - 1;
}

std::uint32_t PolygonMesh::AddMissingPolygon() {
  polygons_.emplace_back(this, 0, 0, false);
  return PolygonCount() - 1;
}

std::uint32_t PolygonMesh::AddPolygonStyleSet(const IdSet& ids) {
  styleSets_.Add(ids);
  return static_cast<std::uint32_t>(styleSets_.Size() - 1);
}

void PolygonMesh::SetPolygonStyle(std::uint32_t polygon, std::uint32_t setPosition) {
  if (polygonStyle_.size() <= polygon) polygonStyle_.resize(polygon + 1, kNoStyle);
  polygonStyle_[polygon] = setPosition;
}

IsValueSpecifiedEnum PolygonMesh::PolygonRenderStyleIndex(std::uint32_t i,
                                                          std::uint32_t& index) const {
  if (i >= polygonStyle_.size() || polygonStyle_[i] == kNoStyle) return ValueNotSpecified;
  index = polygonStyle_[i];
  return ValueSpecified;
}

void PolygonMesh::ThrowBadVertex(std::uint32_t index) const {
  throw std::out_of_range("mesh " + id_.Str() + " has no vertex " + std::to_string(index));
}

}  // namespace Mivo::HostModel
