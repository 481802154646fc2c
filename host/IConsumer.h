// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/Enums.h"
#include "host/Export.h"
#include "host/Ids.h"
#include "host/ModelObjects.h"
#include "host/ModelingServiceSettings.h"
#include "host/Strings.h"

namespace Mivo {

// Host-side objects that a consumer may be handed but that an STL writer never looks into.
class MIVO_API EventManager {};
class MIVO_API IUniverse {};
class MIVO_API ITranslationEventListener {};
class MIVO_API ConsumerWorkdata {};
class MIVO_API EntityAttributes {};
class MIVO_API SnapshotStream {};
class MIVO_API OccurrencePathCollection {};

// A plug-in that receives a prepared model, one object per call, children before the
// containers that list them.
class MIVO_API IConsumer {
 public:
  // What the host may do with an object after handing it over.
  enum ConsumptionReturnTypeEnum : std::int32_t {
    ObjectRetained = 0,    // the consumer keeps the pointer until the end of the run
    ObjectReleasable = 1,  // the consumer is done with the object
  };

  IConsumer() = default;
  IConsumer(const IConsumer&) = delete;
  IConsumer& operator=(const IConsumer&) = delete;
  virtual ~IConsumer();

  virtual const ITranslationEventListener* TranslationEventListener() = 0;
  virtual void BeginProcess(const EventManager* events, const IUniverse* universe) = 0;
  virtual IsValueSpecifiedEnum SupportedExtensions(IdSet& extensions) const = 0;
  virtual const ConsumerWorkdata* WorkdataForAnalytics() = 0;
  virtual void EndProcess() = 0;
  virtual void Consume(const UTF8String& id, const EntityAttributes& attributes) = 0;
  virtual ConsumptionReturnTypeEnum Consume(const SnapshotStream& stream) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IConfig* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IGenericObject* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ICoordSys* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IView* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ICamera* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IAssemblyFeatureOverride* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IAnnotationCalloutElement* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IAnnotationCallout* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IExtensionGeometry* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IPointCloud* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ILod* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IPolygonMesh* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IWorkPlane* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IWorkAxis* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IWorkPoint* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ISketch* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ICurve* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IPoint* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IGroup* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(ILayer* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IMaterialTexture* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IRenderStyle* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IFile* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IAssembly* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IInstance* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IPart* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IGeometricSet* object) = 0;
  virtual ConsumptionReturnTypeEnum Consume(IBrep* object) = 0;
  virtual void EndContainerObjectConsume(const UTF8String& id) const = 0;
  virtual ModelingServiceSettings* CustomizedServices() const = 0;
  // Incremental translation; a consumer without snapshots keeps these defaults.
  virtual IsValueSpecifiedEnum PreviousSnapshot(SnapshotStream& stream);
  virtual void Delete(const UTF8String& id);
  virtual IsValueSpecifiedEnum ExcludedOccurrencePathCollection(OccurrencePathCollection& paths);
};

}  // namespace Mivo
