// SPDX-License-Identifier: MIT
#include "consumer/STLConsumer.h"

#include "consumer/STLConsumerImpl.h"

namespace Mivo {

using Result = IConsumer::ConsumptionReturnTypeEnum;

// Presents the consumer interface to the host and forwards the calls that matter to
// STLConsumerImpl, which holds the state of the run. Meshes, sets, parts, files and render styles
// go to its handlers, while the other object kinds are answered here without being looked at.
// Meshes and sets are kept until a part or file names them by id, so they have to arrive first.
STLConsumer::STLConsumer(const UTF16String& outputPath, STLConsumerOptions* options)
    : impl_(std::make_unique<STLConsumerImpl>(outputPath, options)) {}

// Defaulted here, where STLConsumerImpl is a complete type, because a unique_ptr needs that to
// delete it.
STLConsumer::~STLConsumer() = default;

STLConsumerOptions* STLConsumer::Options() const {
  return impl_->Options();
}

const ITranslationEventListener* STLConsumer::TranslationEventListener() {
  return nullptr;
}

// The event manager and universe are not used; the run starts with the implementation's own state.
void STLConsumer::BeginProcess(const EventManager*, const IUniverse*) {
  impl_->BeginProcess();
}

IsValueSpecifiedEnum STLConsumer::SupportedExtensions(IdSet&) const {
  // The id set is left untouched, and the return value says that no extensions are named.
  return ValueNotSpecified;
}

const ConsumerWorkdata* STLConsumer::WorkdataForAnalytics() {
  return nullptr;
}

void STLConsumer::EndProcess() {
  impl_->EndProcess();
}

void STLConsumer::Consume(const UTF8String&, const EntityAttributes&) {}

void STLConsumer::EndContainerObjectConsume(const UTF8String&) const {}

ModelingServiceSettings* STLConsumer::CustomizedServices() const {
  return impl_->ServiceSettings();
}

// The objects the consumer writes go to their handlers ...
Result STLConsumer::Consume(IPolygonMesh* object) {
  // The answer is ObjectRetained: the registry keeps the bare pointer, so the mesh has to stay
  // alive until the parts and the file that use it are written.
  return impl_->Consume(object);
}
Result STLConsumer::Consume(IGeometricSet* object) {
  // Retained like a mesh, since its members are looked up only when a part or file lists the set.
  return impl_->Consume(object);
}
Result STLConsumer::Consume(IPart* object) {
  // A part is written to its file within this call, so nothing refers to it afterwards and the
  // host may release it.
  return impl_->Consume(object);
}
Result STLConsumer::Consume(IFile* object) {
  // Should come after the parts: its direct geometry is written only if no file has been written
  // so far.
  return impl_->Consume(object);
}
Result STLConsumer::Consume(IRenderStyle* object) {
  // The colour is copied into the registry under the style's id, so the style itself need not be
  // kept.
  return impl_->Consume(object);
}

// ... and everything else is of no use to STL: the host may release it at once.
Result STLConsumer::Consume(const SnapshotStream&) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IConfig*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IGenericObject*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ICoordSys*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IView*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ICamera*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IAssemblyFeatureOverride*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IAnnotationCalloutElement*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IAnnotationCallout*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IExtensionGeometry*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IPointCloud*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ILod*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IWorkPlane*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IWorkAxis*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IWorkPoint*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ISketch*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ICurve*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IPoint*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IGroup*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(ILayer*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IMaterialTexture*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IAssembly*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IInstance*) {
  return ObjectReleasable;
}
Result STLConsumer::Consume(IBrep*) {
  return ObjectReleasable;
}

}  // namespace Mivo
