#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "consumer/STLConsumerImpl.h"
#include "hostmodel/PolygonMesh.h"

namespace Mivo::Test {

// n separate triangles along x: enough of them fill the writer's buffer more than once.
void AddSheet(HostModel::PolygonMesh& mesh, int n);

// A host mesh that forwards to an in-memory one, except that the VertexPosition call after
// `allowed` calls runs `fault` first (which throws, or changes the world under the writer).
class FailingMesh final : public IPolygonMesh {
 public:
  FailingMesh(const HostModel::PolygonMesh& inner, long allowed, std::function<void()> fault)
      : inner_(inner), allowed_(allowed), fault_(std::move(fault)) {}

  UTF8String ObjectId() const override { return inner_.ObjectId(); }
  std::uint32_t PolygonCount() const override { return inner_.PolygonCount(); }
  void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const override {
    inner_.GetPolygon(i, polygon);
  }
  Vector VertexPosition(std::uint32_t index) const override {
    if (allowed_-- == 0) fault_();
    return inner_.VertexPosition(index);
  }
  int IsClockwise() const override { return inner_.IsClockwise(); }
  IdSet RenderStyleIds() const override { return inner_.RenderStyleIds(); }
  void PolygonRenderStyleIds(IdSetSet& sets) const override { inner_.PolygonRenderStyleIds(sets); }
  IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t i,
                                               std::uint32_t& index) const override {
    return inner_.PolygonRenderStyleIndex(i, index);
  }

 private:
  const HostModel::PolygonMesh& inner_;
  mutable long allowed_;
  std::function<void()> fault_;
};

// One run as a host streams it: the meshes, then a part that lists them.
void Export(STLConsumerImpl& impl, const std::vector<IPolygonMesh*>& meshes);

// The file the consumer writes for a sheet of n triangles at a path nobody else uses.
std::string Reference(bool binary, int n);

}  // namespace Mivo::Test
