// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/IConsumer.h"
#include "hostmodel/Containers.h"
#include "hostmodel/PolygonMesh.h"

namespace Mivo::Bench {

// The benchmark's model: one part listing one strip mesh of n triangles over n + 2 vertices, the
// same strip the peer writers are timed on. Vertex j sits at u = j / 2 along x and on side
// s = j % 2, with a gentle wave in y and z so that no two facets share a normal; odd triangles
// swap their first two corners so that the whole strip faces one way.
//
// With polygon styles, the mesh has a style of its own and two polygon style sets: polygons take
// the first set, the second or none (the mesh's colour) in turn, so every path of the facet
// colour runs.
class StripModel {
 public:
  explicit StripModel(std::uint32_t facets, bool polygonStyles = false)
      : mesh_(UTF8String("strip-mesh")),
        part_(UTF8String("part"), UTF16String(UTF8String("strip"))) {
    const std::uint32_t vertices = facets + 2;
    mesh_.Reserve(vertices, facets, 3 * static_cast<std::size_t>(facets));
    for (std::uint32_t j = 0; j < vertices; ++j) {
      const double u = static_cast<double>(j / 2);
      const double s = static_cast<double>(j % 2);
      mesh_.AddVertex(0.01 * u, 2.5 * s + 0.25 * std::sin(0.003 * u), 3.0 * std::sin(0.01 * u));
    }
    for (std::uint32_t k = 0; k < facets; ++k) {
      if (k % 2 == 0) {
        mesh_.AddPolygon({k, k + 1, k + 2});
      } else {
        mesh_.AddPolygon({k + 1, k, k + 2});
      }
    }
    if (polygonStyles) AddPolygonStyles(facets);
    part_.AddChild(mesh_.ObjectId());
  }

  // Hands the consumer everything the part lists, as a host streams it before the part.
  void StreamGeometry(IConsumer& consumer) {
    for (const auto& style : styles_) consumer.Consume(style.get());
    consumer.Consume(&mesh_);
  }
  IPart& Part() { return part_; }
  const IPolygonMesh& Mesh() const { return mesh_; }

 private:
  void AddPolygonStyles(std::uint32_t facets) {
    styles_.push_back(std::make_unique<HostModel::RenderStyle>("mesh-style", Color(200, 120, 40)));
    styles_.push_back(std::make_unique<HostModel::RenderStyle>("red", Color(255, 0, 0)));
    styles_.push_back(std::make_unique<HostModel::RenderStyle>("blue", Color(0, 0, 255)));
    mesh_.SetRenderStyleIds(IdSet{"mesh-style"});
    const std::uint32_t sets[] = {mesh_.AddPolygonStyleSet(IdSet{"red"}),
                                  mesh_.AddPolygonStyleSet(IdSet{"blue"})};
    for (std::uint32_t k = 0; k < facets; ++k) {
      if (k % 3 < 2) mesh_.SetPolygonStyle(k, sets[k % 3]);
    }
  }

  std::vector<std::unique_ptr<HostModel::RenderStyle>> styles_;
  HostModel::PolygonMesh mesh_;
  HostModel::Part part_;
};

}  // namespace Mivo::Bench
