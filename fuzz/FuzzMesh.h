// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ModelObjects.h"

namespace Mivo::Fuzz {

// What the fuzzer's host objects throw when asked for something they do not have. It must
// reach the caller as it is; any other exception from the consumer is a finding.
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A polygon that holds exactly its corners on the heap, so that the sanitizer sees any read
// past them.
class FuzzPolygon final : public IPolygon {
 public:
  explicit FuzzPolygon(const std::vector<std::uint32_t>& corners)
      : count_(static_cast<std::uint32_t>(corners.size())),
        corners_(new std::uint32_t[corners.size()]) {
    for (std::size_t i = 0; i < corners.size(); ++i) corners_[i] = corners[i];
  }
  std::uint32_t VertexCount() const override { return count_; }
  const std::uint32_t* VertexIndices() const override { return corners_.get(); }

 private:
  std::uint32_t count_;
  std::unique_ptr<std::uint32_t[]> corners_;
};

// A mesh as a careless host might hand it over: corner indices past its vertices (asking for
// such a vertex throws HostError), missing polygons answered with null or not answered at all,
// style indices past its style sets.
class FuzzMesh final : public IPolygonMesh {
 public:
  explicit FuzzMesh(UTF8String id) : id_(std::move(id)) {}

  std::vector<Vector> vertices;
  std::vector<std::unique_ptr<FuzzPolygon>> polygons;  // null: none at that index
  bool missingAsNull = false;  // else GetPolygon leaves the caller's pointer alone
  int clockwise = 0;
  IdSet styles;
  IdSetSet styleSets;
  std::vector<std::int64_t> polygonStyle;  // set position per polygon, -1 for none

  UTF8String ObjectId() const override { return id_; }
  std::uint32_t PolygonCount() const override {
    return static_cast<std::uint32_t>(polygons.size());
  }
  void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const override {
    if (i < polygons.size() && polygons[i]) {
      polygon = polygons[i].get();
    } else if (missingAsNull) {
      polygon = nullptr;
    }
  }
  Vector VertexPosition(std::uint32_t index) const override {
    if (index >= vertices.size()) throw HostError("no vertex " + std::to_string(index));
    return vertices[index];
  }
  int IsClockwise() const override { return clockwise; }
  IdSet RenderStyleIds() const override { return styles; }
  void PolygonRenderStyleIds(IdSetSet& sets) const override { sets = styleSets; }
  IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t i,
                                               std::uint32_t& index) const override {
    if (i >= polygonStyle.size() || polygonStyle[i] < 0) return ValueNotSpecified;
    index = static_cast<std::uint32_t>(polygonStyle[i]);
    return ValueSpecified;
  }

 private:
  UTF8String id_;
};

}  // namespace Mivo::Fuzz
