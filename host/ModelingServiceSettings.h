// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "host/Export.h"
#include "host/FlattenSettings.h"
#include "host/FlushTransformSettings.h"
#include "host/Strings.h"
#include "host/TessellationSettings.h"
#include "host/UnitScaleSettings.h"

namespace Mivo {

// What a consumer asks the host to do to a model before streaming it: conversion, tessellation,
// flattening, unit scaling and transform flushing. Owns its sub-settings.
class MIVO_API ModelingServiceSettings {
 public:
  ModelingServiceSettings();
  ModelingServiceSettings(const ModelingServiceSettings&) = delete;
  ModelingServiceSettings& operator=(const ModelingServiceSettings&) = delete;
  virtual ~ModelingServiceSettings();
  // The settings as "key=value" lines, for logs and comparisons.
  virtual UTF8String ToSerializedString() const;

  bool WantVornConversion() const { return wantVornConversion_; }
  bool WantVornTessellation() const { return wantVornTessellation_; }
  const VornTessellationSettings* TessellationSettings() const { return tessellation_.get(); }
  const Mivo::FlattenSettings* FlattenSettings() const { return flatten_.get(); }
  // None when the consumer's format has no unit to scale to.
  const Mivo::UnitScaleSettings* UnitScaleSettings() const { return unitScale_.get(); }
  bool WantFlushTransform() const { return wantFlushTransform_; }
  const Mivo::FlushTransformSettings* FlushTransformSettings() const {
    return flushTransform_.get();
  }

 protected:
  bool wantVornConversion_ = true;
  bool wantVornTessellation_ = false;
  bool wantFlushTransform_ = false;
  std::unique_ptr<EditableVornTessellationSettings> tessellation_;
  std::unique_ptr<EditableFlattenSettings> flatten_;
  std::unique_ptr<EditableUnitScaleSettings> unitScale_;
  std::unique_ptr<EditableFlushTransformSettings> flushTransform_;
};

class MIVO_API EditableModelingServiceSettings : public ModelingServiceSettings {
 public:
  EditableModelingServiceSettings() = default;
  ~EditableModelingServiceSettings() override;

  void SetWantVornConversion(bool value) { wantVornConversion_ = value; }
  void SetWantVornTessellation(bool value) { wantVornTessellation_ = value; }
  EditableVornTessellationSettings* TessellationSettings() { return tessellation_.get(); }
  // Keeps a copy; the caller keeps its object.
  void SetFlattenSettings(const Mivo::FlattenSettings* settings);
  // For a format with one implicit unit: keeps a copy of the settings, or none.
  void CreateUnitScaleSettingsForOneUnitFormat(const Mivo::UnitScaleSettings* settings);
  void SetWantFlushTransform(bool value) { wantFlushTransform_ = value; }
  EditableFlushTransformSettings* FlushTransformSettings() { return flushTransform_.get(); }
};

}  // namespace Mivo
