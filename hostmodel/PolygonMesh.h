// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "host/ModelObjects.h"
#include "hostmodel/Interruption.h"

namespace Mivo::HostModel {

class PolygonMesh;

// A polygon of a PolygonMesh: a slice of the mesh's index array, which the mesh keeps pointing
// at the array's current place.
class Polygon final : public IPolygon {
 public:
  Polygon(const std::uint32_t* indices, std::uint32_t count, bool present)
      : indices_(indices), count_(count), present_(present) {}
  std::uint32_t VertexCount() const override { return count_; }
  const std::uint32_t* VertexIndices() const override { return indices_; }
  bool Present() const { return present_; }

 private:
  friend class PolygonMesh;
  const std::uint32_t* indices_;
  std::uint32_t count_;
  bool present_;  // false: the mesh supplies no polygon at this index
};

// An in-memory polygon mesh as a fast host keeps one: positions, indices and polygons in
// contiguous arrays; nothing is allocated when the consumer asks for them.
class PolygonMesh final : public IPolygonMesh {
 public:
  static constexpr std::uint32_t kNoStyle = std::numeric_limits<std::uint32_t>::max();

  explicit PolygonMesh(UTF8String id) : id_(std::move(id)) {}
  PolygonMesh(const PolygonMesh&) = delete;
  PolygonMesh& operator=(const PolygonMesh&) = delete;

  void Reserve(std::size_t vertices, std::size_t polygons, std::size_t indices);
  std::uint32_t AddVertex(double x, double y, double z);
  // Answers the new polygon's index.
  std::uint32_t AddPolygon(const std::uint32_t* indices, std::uint32_t count);
  std::uint32_t AddPolygon(std::initializer_list<std::uint32_t> indices) {
    return AddPolygon(indices.begin(), static_cast<std::uint32_t>(indices.size()));
  }
  // A polygon index at which the mesh supplies no polygon.
  std::uint32_t AddMissingPolygon();
  void SetClockwise(int clockwise) { clockwise_ = clockwise; }
  void SetRenderStyleIds(IdSet ids) { styles_ = std::move(ids); }
  // Answers the new set's position, for SetPolygonStyle.
  std::uint32_t AddPolygonStyleSet(const IdSet& ids);
  void SetPolygonStyle(std::uint32_t polygon, std::uint32_t setPosition);
  std::uint32_t VertexCount() const { return vertexCount_; }

  UTF8String ObjectId() const override { return id_; }
  std::uint32_t PolygonCount() const override { return polygonCount_; }
  void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const override {
    ThrowIfInterrupted();
    if (i < polygonCount_ && polygons_[i].Present()) polygon = &polygons_[i];
  }
  Vector VertexPosition(std::uint32_t index) const override {
    if (index >= VertexCount()) ThrowBadVertex(index);
    const double* p = &positions_[3 * static_cast<std::size_t>(index)];
    return Vector(p[0], p[1], p[2]);
  }
  int IsClockwise() const override { return clockwise_; }
  IdSet RenderStyleIds() const override { return styles_; }
  void PolygonRenderStyleIds(IdSetSet& sets) const override { sets = styleSets_; }
  IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t i,
                                               std::uint32_t& index) const override;

 private:
  [[noreturn]] void ThrowBadVertex(std::uint32_t index) const;

  UTF8String id_;
  std::vector<double> positions_;  // x, y, z of each vertex
  std::vector<std::uint32_t> indices_;
  std::vector<Polygon> polygons_;
  std::uint32_t polygonCount_ = 0;  // polygons_.size(), without a division per call
  std::uint32_t vertexCount_ = 0;
  int clockwise_ = 0;
  IdSet styles_;
  IdSetSet styleSets_;
  std::vector<std::uint32_t> polygonStyle_;  // set position per polygon; empty when unused
};

}  // namespace Mivo::HostModel
