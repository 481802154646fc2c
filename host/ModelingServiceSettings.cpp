// SPDX-License-Identifier: MIT
#include "host/ModelingServiceSettings.h"

#include <sstream>

namespace Mivo {

// Key functions of the settings classes: their type identity lives in the host library.
VornTessellationSettings::~VornTessellationSettings() = default;
EditableVornTessellationSettings::~EditableVornTessellationSettings() = default;
FlattenSettings::~FlattenSettings() = default;
EditableFlattenSettings::~EditableFlattenSettings() = default;
FlushTransformSettings::~FlushTransformSettings() = default;
EditableFlushTransformSettings::~EditableFlushTransformSettings() = default;
UnitScaleSettings::~UnitScaleSettings() = default;
EditableUnitScaleSettings::~EditableUnitScaleSettings() = default;

// Leaves unitScale_ null, so scaling is absent until CreateUnitScaleSettingsForOneUnitFormat
// supplies it. The other three sub-settings exist from here on, which is why ToSerializedString
// and the setters use them without a null check.
ModelingServiceSettings::ModelingServiceSettings()
    : tessellation_(std::make_unique<EditableVornTessellationSettings>()),
      flatten_(std::make_unique<EditableFlattenSettings>()),
      flushTransform_(std::make_unique<EditableFlushTransformSettings>()) {}

ModelingServiceSettings::~ModelingServiceSettings() = default;

EditableModelingServiceSettings::~EditableModelingServiceSettings() = default;

// Writes one line per setting in a fixed order, so equal settings give equal text. Flags print as
// 0 or 1, enums as their integer values and doubles with the stream's default six significant
// digits.
UTF8String ModelingServiceSettings::ToSerializedString() const {
  std::ostringstream out;
  bool enabled = false;
  out << "wantVornConversion=" << wantVornConversion_ << "\n"
      << "wantVornTessellation=" << wantVornTessellation_ << "\n";
  // SurfaceTolerance fills enabled while it returns the value, so the flag is printed by a
  // separate statement afterwards. The defaults give "surfaceTolerance=0.1,1". MaxEdgeLength below
  // reuses the same variable in the same way.
  out << "surfaceTolerance=" << tessellation_->SurfaceTolerance(enabled);
  out << "," << enabled << "\n";
  out << "normalTolerance=" << tessellation_->NormalTolerance() << "\n";
  out << "maxEdgeLength=" << tessellation_->MaxEdgeLength(enabled);
  out << "," << enabled << "\n";
  out << "gridAspectRatio=" << tessellation_->GridAspectRatio() << "\n"
      << "smoothing=" << tessellation_->Smoothing() << "\n"
      << "flattenGeometryContainer=" << flatten_->FlattenGeometryContainer() << "\n"
      << "flattenAssembly=" << flatten_->FlattenAssembly() << ","
      << static_cast<int>(flatten_->AssemblyFlatten()) << "\n";
  if (unitScale_) {
    out << "unitScale=" << unitScale_->WantUnitScale() << ","
        << static_cast<int>(unitScale_->UnitScaleType()) << ","
        << static_cast<int>(unitScale_->ConstantTargetUnit()) << "\n";
  } else {
    out << "unitScale=none\n";
  }
  out << "wantFlushTransform=" << wantFlushTransform_ << "\n"
      << "flushLeafGeometryTransform=" << flushTransform_->FlushLeafGeometryTransform() << "\n";
  return UTF8String(out.str());
}

void EditableModelingServiceSettings::SetFlattenSettings(const Mivo::FlattenSettings* settings) {
  // Null means back to the defaults. Assigning to the existing object, not replacing it, keeps
  // pointers obtained from FlattenSettings() valid.
  if (!settings) {
    *flatten_ = EditableFlattenSettings();
    return;
  }
  // Copies through the public getters, so only the values they answer are taken over.
  flatten_->SetFlattenGeometryContainer(settings->FlattenGeometryContainer());
  flatten_->SetFlattenAssembly(settings->FlattenAssembly(), settings->AssemblyFlatten());
}

void EditableModelingServiceSettings::CreateUnitScaleSettingsForOneUnitFormat(
    const Mivo::UnitScaleSettings* settings) {
  // With null the settings stay absent after this reset. A non-null argument gets a newly
  // allocated copy, so a pointer taken earlier from UnitScaleSettings() is no longer valid after
  // this call.
  unitScale_.reset();
  if (settings) unitScale_ = std::make_unique<EditableUnitScaleSettings>(*settings);
}

}  // namespace Mivo
