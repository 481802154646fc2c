// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"

namespace Mivo {

// Whether a host applies the model's transforms down to the leaf geometry before streaming it.
class MIVO_API FlushTransformSettings {
 public:
  FlushTransformSettings() = default;
  FlushTransformSettings(const FlushTransformSettings&) = default;
  FlushTransformSettings& operator=(const FlushTransformSettings&) = default;
  virtual ~FlushTransformSettings();
  bool FlushLeafGeometryTransform() const { return flushLeafGeometryTransform_; }

 protected:
  bool flushLeafGeometryTransform_ = false;
};

class MIVO_API EditableFlushTransformSettings : public FlushTransformSettings {
 public:
  EditableFlushTransformSettings() = default;
  ~EditableFlushTransformSettings() override;
  void SetFlushLeafGeometryTransform(bool value) { flushLeafGeometryTransform_ = value; }
};

}  // namespace Mivo
