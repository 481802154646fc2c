// SPDX-License-Identifier: MIT
#include "consumer/STLConsumerImpl.h"

#include <stdexcept>

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"
#include "host/IOUtil.h"

namespace Mivo {

STLConsumerImpl::STLConsumerImpl(const UTF16String& path, STLConsumerOptions* opts)
    : outputPath(path), options(opts), bigEndianHost(IOUtil::IsBigEndian()) {
  // Everything the consumer does reads the options: refuse to be made without them.
  if (!options) throw std::invalid_argument("STLConsumer needs an options object");
  DeriveServiceSettings();
  uniqueNames = std::make_unique<UniqueName>();
  uniqueNames->SetDelimiter(UTF16String(UTF8String("_")));
}

STLConsumerImpl::~STLConsumerImpl() {
  serviceSettings.reset();
  colors.reset();
  geometry.reset();
  uniqueNames.reset();
}

// What the host must do to a model before STL can take it: triangles, no containers or
// assemblies, transforms applied, and the one unit that STL leaves implicit.
void STLConsumerImpl::DeriveServiceSettings() {
  serviceSettings = std::make_unique<EditableModelingServiceSettings>();
  serviceSettings->SetWantVornConversion(false);
  if (options->WantVornTessellation()) {
    serviceSettings->SetWantVornTessellation(true);
    if (const VornTessellationSettings* from = options->TessellationSettings()) {
      EditableVornTessellationSettings* to = serviceSettings->TessellationSettings();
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
  switch (options->FileSaveMode()) {
    case STLConsumerOptions::SingleFile:
      flatten.SetFlattenAssembly(true, FlattenSettings::IntoOnePart);
      break;
    case STLConsumerOptions::FilePerPart:
      flatten.SetFlattenAssembly(true, FlattenSettings::IntoLeafParts);
      break;
    default:
      break;
  }
  serviceSettings->SetFlattenSettings(&flatten);
  serviceSettings->CreateUnitScaleSettingsForOneUnitFormat(options->UnitScaleSettings());
  serviceSettings->SetWantFlushTransform(true);
  serviceSettings->FlushTransformSettings()->SetFlushLeafGeometryTransform(true);
}

void STLConsumerImpl::BeginProcess() {
  EndProcess();
  colors = std::make_unique<ColorRegistry>();
  geometry = std::make_unique<GeometryRegistry>();
}

void STLConsumerImpl::EndProcess() {
  geometry.reset();
  colors.reset();
}

}  // namespace Mivo
