// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "translate/occt/ShapeParts.h"

namespace Mivo::Translate {

// How many facets the parts need at a tolerance, estimated before meshing from the curvature of
// each face's surface along its parameters. The mesher lays a grid over a curved face's
// parameters: along each parameter, as many steps as its most demanding iso-line asks for, a step
// being the length over which the line bends away by the tolerance or turns by the normal
// tolerance, whichever is shorter, and no longer than the longest edge allowed. Each product
// counts once for each leaf part showing it.
class FacetEstimate {
 public:
  FacetEstimate(const CadLeafParts& parts, double normalToleranceDegrees,
                std::optional<double> maxEdge);

  double At(double tolerance) const;
  // The smallest tolerance at which the estimate is within budget; none when no tolerance is
  // (the angle or the longest edge alone ask for more).
  std::optional<double> SmallestTolerance(double budget) const;

 private:
  // A step of an iso-line between two samples: its length and its curvature.
  struct Step {
    double length, curvature;
  };
  // A face's samples: nu x nv steps along u (row by row) and along v (column by column).
  struct Face {
    int nu = 0, nv = 0;
    std::vector<Step> alongU, alongV;
    // The parts showing it, times the share of its grid inside it, times how much finer than
    // the estimate the mesher makes its kind of surface.
    double weight = 0.0;
  };
  double Steps(const Step& step, double tolerance) const;
  double Floor() const;  // what any tolerance needs: angle, longest edge, faces' least

  std::vector<Face> faces_;
  double angle_;  // radians; 0: none
  std::optional<double> maxEdge_;
  double leastFacets_ = 0.0;  // a few for each face however flat
};

}  // namespace Mivo::Translate
