// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "consumer/STLConsumerImpl.h"
#include "hostmodel/PolygonMesh.h"
#include "support/ForwardingMesh.h"

namespace Mivo::Test {

// n separate triangles along x: enough of them fill the writer's buffer more than once.
void AddSheet(HostModel::PolygonMesh& mesh, int n);

// The VertexPosition calls that writing one facet makes: one for each corner.
constexpr long kPositionsPerFacet = 3;

// A host mesh that forwards to an in-memory one, except that the VertexPosition call after
// `allowed` calls runs `fault` first (which throws, or changes the world under the writer).
class FailingMesh final : public ForwardingMesh {
 public:
  FailingMesh(const HostModel::PolygonMesh& inner, long allowed, std::function<void()> fault)
      : ForwardingMesh(inner), allowed_(allowed), fault_(std::move(fault)) {}

  Vector VertexPosition(std::uint32_t index) const override {
    if (allowed_-- == 0) fault_();
    return inner_.VertexPosition(index);
  }

 private:
  mutable long allowed_;
  std::function<void()> fault_;
};

// One run as a host streams it: the meshes, then a part that lists them.
void Export(STLConsumerImpl& impl, const std::vector<IPolygonMesh*>& meshes);

// The file the consumer writes for a sheet of n triangles at a path nobody else uses.
std::string Reference(bool binary, int n);

}  // namespace Mivo::Test
