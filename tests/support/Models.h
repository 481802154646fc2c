// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "consumer/STLConsumer.h"
#include "hostmodel/Model.h"

namespace Mivo::Test {

using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;

// A mesh of separate triangles (three vertices each), added to the model.
HostModel::PolygonMesh& AddTriangles(HostModel::Model& model, const std::string& id,
                                     const std::vector<Triangle>& triangles);

// The triangle (0,0,0), (1,0,0), (0,1,0): normal (0,0,1) when wound counter-clockwise.
inline const Triangle kUnitTriangle = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

// A part listing the given children, added to the model.
HostModel::Part& AddPart(HostModel::Model& model, const std::string& id, const std::string& name,
                         const std::vector<std::string>& children);

// A consumer writing to path with its own options, which outlive it.
struct ConsumerUnderTest {
  explicit ConsumerUnderTest(const std::string& path);
  STLConsumerOptions options;
  std::unique_ptr<STLConsumer> consumer;
  // Makes the consumer afresh, after the options were set.
  STLConsumer& Make();
  std::string path;
};

}  // namespace Mivo::Test
