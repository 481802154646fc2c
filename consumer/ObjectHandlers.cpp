// SPDX-License-Identifier: MIT
// The model objects the consumer keeps: meshes and sets by id, colours by style, and the parts
// and the file that each become one STL file.

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"
#include "collect/OutputNaming.h"
#include "consumer/STLConsumerImpl.h"

namespace Mivo {

// Outside a run there is nowhere to keep anything; such calls are ignored.
STLConsumerImpl::Result STLConsumerImpl::Consume(IPolygonMesh* mesh) {
  if (geometry_ && mesh) geometry_->Register(*mesh);
  return IConsumer::ObjectRetained;
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IGeometricSet* set) {
  if (geometry_ && set) geometry_->Register(*set);
  return IConsumer::ObjectRetained;
}

bool STLConsumerImpl::AddMeshById(const UTF8String& id) {
  return geometry_->AddMeshById(id);
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IPart* part) {
  if (!geometry_ || !part || part->ChildCount() == 0) return IConsumer::ObjectReleasable;
  SelectPartStyle(part);
  geometry_->selectedMeshes.clear();
  geometry_->GatherChildren(*part);
  UTF8String path(outputPath_);
  if (options_->FileSaveMode() == STLConsumerOptions::FilePerPart) {
    // The name is taken even if the part yields no file, so names do not depend on content.
    path = PartFilePath(path, part->Name(), *uniqueNames_);
  }
  WriteSelected(path);
  geometry_->selectedMeshes.clear();
  return IConsumer::ObjectReleasable;
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IFile* file) {
  if (!geometry_ || !file) return IConsumer::ObjectReleasable;
  geometry_->selectedMeshes.clear();
  geometry_->GatherChildren(*file);
  // Geometry directly under the file counts only for models whose parts wrote nothing.
  if (!geometry_->selectedMeshes.empty() && filesWritten_ == 0)
    WriteSelected(UTF8String(outputPath_));
  geometry_->selectedMeshes.clear();
  return IConsumer::ObjectReleasable;
}

bool STLConsumerImpl::WantsColor() const {
  return options_->WantBinary() && options_->WantColor();
}

STLConsumerImpl::Result STLConsumerImpl::Consume(IRenderStyle* style) {
  if (colors_ && style && WantsColor()) colors_->Store(*style);
  return IConsumer::ObjectReleasable;
}

void STLConsumerImpl::SelectPartStyle(IPart* part) {
  if (!colors_ || !geometry_ || !part || part->ChildCount() == 0 || !WantsColor()) return;
  colors_->SelectPartStyle(*part, *geometry_);
}

Color& STLConsumerImpl::StyleColor(const UTF8String& id) {
  return colors_->StyleColor(id);
}

}  // namespace Mivo
