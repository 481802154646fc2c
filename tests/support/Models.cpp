// SPDX-License-Identifier: MIT
#include "support/Models.h"

namespace Mivo::Test {

HostModel::PolygonMesh& AddTriangles(HostModel::Model& model, const std::string& id,
                                     const std::vector<Triangle>& triangles) {
  auto& mesh = model.Add<HostModel::PolygonMesh>(UTF8String(id));
  // Triangles never share vertices here, even where corners coincide: two triangles in a new mesh
  // give vertices 0 to 5 and polygons {0, 1, 2} and {3, 4, 5}.
  for (const Triangle& t : triangles) {
    const std::uint32_t a = mesh.AddVertex(t[0][0], t[0][1], t[0][2]);
    const std::uint32_t b = mesh.AddVertex(t[1][0], t[1][1], t[1][2]);
    const std::uint32_t c = mesh.AddVertex(t[2][0], t[2][1], t[2][2]);
    mesh.AddPolygon({a, b, c});
  }
  return mesh;
}

HostModel::Part& AddPart(HostModel::Model& model, const std::string& id, const std::string& name,
                         const std::vector<std::string>& children) {
  auto& part = model.Add<HostModel::Part>(UTF8String(id), UTF16String(UTF8String(name)));
  for (const std::string& child : children) part.AddChild(UTF8String(child));
  return part;
}

ConsumerUnderTest::ConsumerUnderTest(const std::string& p) : path(p) {}

STLConsumer& ConsumerUnderTest::Make() {
  // The old consumer goes before the new one is built. Assigning alone would construct the second
  // while the first still lived, so two would exist for the same path at once.
  consumer.reset();
  consumer = std::make_unique<STLConsumer>(UTF16String(UTF8String(path)), &options);
  return *consumer;
}

}  // namespace Mivo::Test
