// SPDX-License-Identifier: MIT
#include "consumer/STLConsumerImpl.h"

#include <stdexcept>

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"
#include "host/IOUtil.h"

namespace Mivo {

STLConsumerImpl::STLConsumerImpl(const UTF16String& path, STLConsumerOptions* opts)
    : outputPath_(path), options_(opts), bigEndianHost_(IOUtil::IsBigEndian()) {
  // Everything the consumer does reads the options: refuse to be made without them.
  if (!options_) throw std::invalid_argument("STLConsumer needs an options object");
  DeriveServiceSettings();
  uniqueNames_ = std::make_unique<UniqueName>();
  uniqueNames_->SetDelimiter(UTF16String(UTF8String("_")));
}

STLConsumerImpl::~STLConsumerImpl() {
  serviceSettings_.reset();
  colors_.reset();
  geometry_.reset();
  uniqueNames_.reset();
}

// What the host must do to a model before STL can take it: triangles, no containers or
// assemblies, transforms applied, and the one unit that STL leaves implicit.
void STLConsumerImpl::DeriveServiceSettings() {
  serviceSettings_ = std::make_unique<EditableModelingServiceSettings>();
  serviceSettings_->SetWantVornConversion(false);
  if (options_->WantVornTessellation()) {
    serviceSettings_->SetWantVornTessellation(true);
    if (const VornTessellationSettings* from = options_->TessellationSettings()) {
      EditableVornTessellationSettings* to = serviceSettings_->TessellationSettings();
      // Negative values and NaN mean "not set": the host keeps its own.
      bool enabled = false;
      const double surface = from->SurfaceTolerance(enabled);
      if (surface >= 0.0) to->SetSurfaceTolerance(surface, enabled);
      if (from->NormalTolerance() >= 0.0) to->SetNormalTolerance(from->NormalTolerance());
      const double edge = from->MaxEdgeLength(enabled);
      if (edge >= 0.0) to->SetMaxEdgeLength(edge, enabled);
      if (from->GridAspectRatio() >= 0.0) to->SetGridAspectRatio(from->GridAspectRatio());
      to->SetSmoothing(from->Smoothing());
    }
  }
  EditableFlattenSettings flatten;
  flatten.SetFlattenGeometryContainer(true);
  switch (options_->FileSaveMode()) {
    case STLConsumerOptions::SingleFile:
      flatten.SetFlattenAssembly(true, FlattenSettings::IntoOnePart);
      break;
    case STLConsumerOptions::FilePerPart:
      flatten.SetFlattenAssembly(true, FlattenSettings::IntoLeafParts);
      break;
    default:
      break;
  }
  serviceSettings_->SetFlattenSettings(&flatten);
  serviceSettings_->CreateUnitScaleSettingsForOneUnitFormat(options_->UnitScaleSettings());
  serviceSettings_->SetWantFlushTransform(true);
  serviceSettings_->FlushTransformSettings()->SetFlushLeafGeometryTransform(true);
}

void STLConsumerImpl::BeginProcess() {
  EndProcess();
  colors_ = std::make_unique<ColorRegistry>();
  geometry_ = std::make_unique<GeometryRegistry>();
}

void STLConsumerImpl::EndProcess() {
  geometry_.reset();
  colors_.reset();
}

}  // namespace Mivo
