// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <utility>

#include "host/IConsumer.h"

namespace Mivo::Translate {

// Hands every call on to a consumer, and tells after each part (true) and after the file object
// (false) that it was consumed, so that the host learns which files each of them wrote. Refers
// to the consumer, which must outlive it.
class ConsumerWatch final : public IConsumer {
 public:
  // The callback must hold a callable: the overloads for IPart and IFile call it without a test,
  // and an empty std::function throws std::bad_function_call.
  ConsumerWatch(IConsumer& inner, std::function<void(bool part)> done)
      : inner_(inner), done_(std::move(done)) {}

  // The consumer's own pointer goes back unchanged, so listener events reach it directly and do
  // not pass through this class.
  const ITranslationEventListener* TranslationEventListener() override {
    return inner_.TranslationEventListener();
  }
  void BeginProcess(const EventManager* events, const IUniverse* universe) override {
    inner_.BeginProcess(events, universe);
  }
  // The consumer fills extensions itself; nothing is added or removed here, so the host sees the
  // same formats as without the watch.
  IsValueSpecifiedEnum SupportedExtensions(IdSet& extensions) const override {
    return inner_.SupportedExtensions(extensions);
  }
  const ConsumerWorkdata* WorkdataForAnalytics() override { return inner_.WorkdataForAnalytics(); }
  void EndProcess() override { inner_.EndProcess(); }
  // This overload returns nothing and does not call done_, unlike the ones for parts and file
  // objects below.
  void Consume(const UTF8String& id, const EntityAttributes& attributes) override {
    inner_.Consume(id, attributes);
  }
  // Each object type needs its own override, since a template cannot override virtual functions.
  // An overload added to IConsumer needs a forwarding line here too, or its calls do not reach
  // inner_.
  ConsumptionReturnTypeEnum Consume(const SnapshotStream& stream) override {
    return inner_.Consume(stream);
  }
  ConsumptionReturnTypeEnum Consume(IConfig* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IGenericObject* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(ICoordSys* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IView* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(ICamera* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IAssemblyFeatureOverride* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IAnnotationCalloutElement* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IAnnotationCallout* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IExtensionGeometry* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IPointCloud* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(ILod* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IPolygonMesh* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IWorkPlane* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IWorkAxis* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IWorkPoint* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(ISketch* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(ICurve* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IPoint* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IGroup* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(ILayer* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IMaterialTexture* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IRenderStyle* object) override {
    return inner_.Consume(object);
  }
  // The result is kept while done_ runs, so the callback finds the consumer's work on the file
  // object finished. done_ runs whatever the result says, but not when the consumer throws, as the
  // exception leaves before it.
  ConsumptionReturnTypeEnum Consume(IFile* object) override {
    const ConsumptionReturnTypeEnum result = inner_.Consume(object);
    done_(false);
    return result;
  }
  // Assemblies and instances pass without a report, so what the consumer writes for them shows up
  // only at the next call of done_.
  ConsumptionReturnTypeEnum Consume(IAssembly* object) override { return inner_.Consume(object); }
  ConsumptionReturnTypeEnum Consume(IInstance* object) override { return inner_.Consume(object); }
  // Same order as for IFile: consume first, then report. Two parts followed by their file object
  // make the calls true, true, false.
  ConsumptionReturnTypeEnum Consume(IPart* object) override {
    const ConsumptionReturnTypeEnum result = inner_.Consume(object);
    done_(true);
    return result;
  }
  ConsumptionReturnTypeEnum Consume(IGeometricSet* object) override {
    return inner_.Consume(object);
  }
  ConsumptionReturnTypeEnum Consume(IBrep* object) override { return inner_.Consume(object); }
  // A const method may still call any method of the consumer, because constness of this object
  // does not extend through the reference inner_.
  void EndContainerObjectConsume(const UTF8String& id) const override {
    inner_.EndContainerObjectConsume(id);
  }
  ModelingServiceSettings* CustomizedServices() const override {
    return inner_.CustomizedServices();
  }
  // The consumer fills the stream and its answer says whether it did, so both must come from the
  // same call.
  IsValueSpecifiedEnum PreviousSnapshot(SnapshotStream& stream) override {
    return inner_.PreviousSnapshot(stream);
  }
  void Delete(const UTF8String& id) override { inner_.Delete(id); }
  IsValueSpecifiedEnum ExcludedOccurrencePathCollection(OccurrencePathCollection& paths) override {
    return inner_.ExcludedOccurrencePathCollection(paths);
  }

 private:
  // Not owned, and never null or rebound, as it is a reference; it also makes this class
  // impossible to assign.
  IConsumer& inner_;
  // Called on the thread that calls Consume, before the host gets the result back, so a slow
  // callback holds up the translation.
  std::function<void(bool part)> done_;
};

}  // namespace Mivo::Translate
