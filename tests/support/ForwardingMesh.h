// SPDX-License-Identifier: MIT
#pragma once

#include "host/ModelObjects.h"

namespace Mivo::Test {

// A host mesh that answers every call from another mesh, which it does not own; a test derives
// from it to look at, or change, the calls it cares about.
class ForwardingMesh : public IPolygonMesh {
 public:
  explicit ForwardingMesh(const IPolygonMesh& inner) : inner_(inner) {}

  UTF8String ObjectId() const override { return inner_.ObjectId(); }
  std::uint32_t PolygonCount() const override { return inner_.PolygonCount(); }
  void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const override {
    inner_.GetPolygon(i, polygon);
  }
  Vector VertexPosition(std::uint32_t index) const override { return inner_.VertexPosition(index); }
  int IsClockwise() const override { return inner_.IsClockwise(); }
  IdSet RenderStyleIds() const override { return inner_.RenderStyleIds(); }
  void PolygonRenderStyleIds(IdSetSet& sets) const override { inner_.PolygonRenderStyleIds(sets); }
  IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t i,
                                               std::uint32_t& index) const override {
    return inner_.PolygonRenderStyleIndex(i, index);
  }

 protected:
  const IPolygonMesh& inner_;
};

}  // namespace Mivo::Test
