// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"

namespace Mivo {

// How a host tessellates solids into polygon meshes. A tolerance's flag says whether the host
// uses it at all.
class MIVO_API VornTessellationSettings {
 public:
  VornTessellationSettings() = default;
  VornTessellationSettings(const VornTessellationSettings&) = default;
  VornTessellationSettings& operator=(const VornTessellationSettings&) = default;
  // Virtual, because the settings are also handled through pointers to this base class.
  virtual ~VornTessellationSettings();

  // The tolerance is returned even when it is switched off, so a caller must look at enabled
  // before applying it.
  double SurfaceTolerance(bool& enabled) const {
    enabled = surfaceToleranceEnabled_;
    return surfaceTolerance_;
  }
  double NormalTolerance() const { return normalTolerance_; }  // degrees
  // Same contract as SurfaceTolerance: the length means something only when enabled comes back
  // true.
  double MaxEdgeLength(bool& enabled) const {
    enabled = maxEdgeLengthEnabled_;
    return maxEdgeLength_;
  }
  double GridAspectRatio() const { return gridAspectRatio_; }
  bool Smoothing() const { return smoothing_; }

 protected:
  // By default the surface tolerance is in use at 0.1, while the edge length limit is off and its
  // 0.0 is only a placeholder.
  double surfaceTolerance_ = 0.1;
  bool surfaceToleranceEnabled_ = true;
  double normalTolerance_ = 15.0;
  double maxEdgeLength_ = 0.0;
  bool maxEdgeLengthEnabled_ = false;
  double gridAspectRatio_ = 0.0;
  bool smoothing_ = false;
};

// The setters store what they are given without a range check, so keeping the values sensible is
// up to the caller.
class MIVO_API EditableVornTessellationSettings : public VornTessellationSettings {
 public:
  EditableVornTessellationSettings() = default;
  ~EditableVornTessellationSettings() override;
  // Value and flag are set together; a value passed with false is still stored and still returned
  // by the getter.
  void SetSurfaceTolerance(double value, bool enabled) {
    surfaceTolerance_ = value, surfaceToleranceEnabled_ = enabled;
  }
  void SetNormalTolerance(double value) { normalTolerance_ = value; }
  void SetMaxEdgeLength(double value, bool enabled) {
    maxEdgeLength_ = value, maxEdgeLengthEnabled_ = enabled;
  }
  void SetGridAspectRatio(double value) { gridAspectRatio_ = value; }
  void SetSmoothing(bool value) { smoothing_ = value; }
};

}  // namespace Mivo
