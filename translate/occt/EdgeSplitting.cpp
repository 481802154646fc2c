// SPDX-License-Identifier: MIT
#include "translate/occt/EdgeSplitting.h"

#include <algorithm>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Mivo::Translate {

namespace {

// Orders the ends so that both directions give one key: (7, 3) and (3, 7) both put 3 in the high
// half, from which Split reads the ends back.
std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

// Run enters each triangle's sides in triangles_ and queues those over the limit, then splits the
// longest until the queue is empty; Split registers the edges it makes, so halves still too long
// are queued in turn. With a limit of 2, an edge of 5 becomes two of 2.5, then four of 1.25.
class Splitter {
 public:
  Splitter(TriangleMesh& mesh, double maxEdge) : mesh_(mesh), limit2_(maxEdge * maxEdge) {}

  void Run() {
    for (std::uint32_t t = 0; t < mesh_.TriangleCount(); ++t)
      for (int i = 0; i < 3; ++i) Attach(Corner(t, i), Corner(t, i + 1), t);
    while (!longest_.empty()) {
      const auto [length2, key] = longest_.top();
      longest_.pop();
      const auto found = triangles_.find(key);
      // Detach leaves queue entries behind and a later Attach may queue the same edge again, so a
      // key can come up twice; the map decides whether the edge still exists.
      if (found == triangles_.end()) continue;  // split already
      Split(key, std::move(found->second));
    }
  }

 private:
  std::uint32_t Corner(std::uint32_t t, int i) const { return mesh_.triangles[3 * t + i % 3]; }

  double Length2(std::uint32_t a, std::uint32_t b) const {
    const double* p = &mesh_.positions[3 * static_cast<std::size_t>(a)];
    const double* q = &mesh_.positions[3 * static_cast<std::size_t>(b)];
    return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
           (p[2] - q[2]) * (p[2] - q[2]);
  }

  void Attach(std::uint32_t a, std::uint32_t b, std::uint32_t t) {
    const std::uint64_t key = EdgeKey(a, b);
    std::vector<std::uint32_t>& list = triangles_[key];
    // Only the first triangle at an edge queues it; an edge exactly at the limit is left alone.
    if (list.empty()) {
      const double length2 = Length2(a, b);
      if (length2 > limit2_) longest_.emplace(length2, key);
    }
    list.push_back(t);
  }

  // The edge must be registered with t.
  void Detach(std::uint32_t a, std::uint32_t b, std::uint32_t t) {
    const auto found = triangles_.find(EdgeKey(a, b));
    std::vector<std::uint32_t>& list = found->second;
    list.erase(std::find(list.begin(), list.end(), t));
    if (list.empty()) triangles_.erase(found);
  }

  void Split(std::uint64_t key, std::vector<std::uint32_t> sharing) {
    triangles_.erase(key);
    const std::uint32_t a = static_cast<std::uint32_t>(key >> 32);
    const std::uint32_t b = static_cast<std::uint32_t>(key);
    const double* p = &mesh_.positions[3 * static_cast<std::size_t>(a)];
    const double* q = &mesh_.positions[3 * static_cast<std::size_t>(b)];
    // Computed before the insert below, which may reallocate positions and leave p and q dangling.
    const double middle[3] = {0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]), 0.5 * (p[2] + q[2])};
    const std::uint32_t m = static_cast<std::uint32_t>(mesh_.positions.size() / 3);
    mesh_.positions.insert(mesh_.positions.end(), middle, middle + 3);
    for (const std::uint32_t t : sharing) {
      // Rotate the corners so that the split edge runs from corner 0 to corner 1.
      int i = 0;
      while (EdgeKey(Corner(t, i), Corner(t, i + 1)) != key) ++i;
      const std::uint32_t x = Corner(t, i), y = Corner(t, i + 1), z = Corner(t, i + 2);
      const std::uint32_t added = static_cast<std::uint32_t>(mesh_.TriangleCount());
      // Side y-z passes to the added triangle, while z-x stays with t and needs no change.
      Detach(y, z, t);
      std::uint32_t* corners = &mesh_.triangles[3 * static_cast<std::size_t>(t)];
      // Winding is kept: (4, 9, 2) split at 4-9 by node 20 gives (20, 9, 2) beside (4, 20, 2).
      // Written before the insert, which may invalidate corners.
      corners[0] = x, corners[1] = m, corners[2] = z;
      mesh_.triangles.insert(mesh_.triangles.end(), {m, y, z});
      mesh_.faces.push_back(mesh_.faces[t]);
      Attach(x, m, t);
      Attach(m, z, t);
      Attach(m, y, added);
      Attach(y, z, added);
      Attach(z, m, added);
    }
  }

  TriangleMesh& mesh_;
  const double limit2_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> triangles_;  // of each edge
  std::priority_queue<std::pair<double, std::uint64_t>> longest_;            // edges over limit
};

}  // namespace

void SplitLongEdges(TriangleMesh& mesh, double maxEdge) {
  // Zero, a negative value or NaN leaves the mesh as it is.
  if (maxEdge > 0.0) Splitter(mesh, maxEdge).Run();
}

}  // namespace Mivo::Translate
