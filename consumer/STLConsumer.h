// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "consumer/Export.h"
#include "consumer/STLConsumerOptions.h"
#include "host/IConsumer.h"

namespace Mivo {

class STLConsumerImpl;

// Writes the triangle meshes of a streamed model to binary or ASCII STL files. The host makes it
// with the output path and options that outlive it, prepares the model as CustomizedServices()
// asks, and streams it between BeginProcess and EndProcess; every file is written within the
// Consume call of the part (or of the file object) that completes it. Failures to write throw
// FileException; nothing is printed.
class MIVO_STL_API STLConsumer : public IConsumer {
 public:
  STLConsumer(const UTF16String& outputPath, STLConsumerOptions* options);
  ~STLConsumer() override;
  STLConsumer(const STLConsumer&) = delete;
  STLConsumer& operator=(const STLConsumer&) = delete;

  STLConsumerOptions* Options() const;

  const ITranslationEventListener* TranslationEventListener() override;
  void BeginProcess(const EventManager* events, const IUniverse* universe) override;
  IsValueSpecifiedEnum SupportedExtensions(IdSet& extensions) const override;
  const ConsumerWorkdata* WorkdataForAnalytics() override;
  void EndProcess() override;
  void Consume(const UTF8String& id, const EntityAttributes& attributes) override;
  ConsumptionReturnTypeEnum Consume(const SnapshotStream& stream) override;
  ConsumptionReturnTypeEnum Consume(IConfig* object) override;
  ConsumptionReturnTypeEnum Consume(IGenericObject* object) override;
  ConsumptionReturnTypeEnum Consume(ICoordSys* object) override;
  ConsumptionReturnTypeEnum Consume(IView* object) override;
  ConsumptionReturnTypeEnum Consume(ICamera* object) override;
  ConsumptionReturnTypeEnum Consume(IAssemblyFeatureOverride* object) override;
  ConsumptionReturnTypeEnum Consume(IAnnotationCalloutElement* object) override;
  ConsumptionReturnTypeEnum Consume(IAnnotationCallout* object) override;
  ConsumptionReturnTypeEnum Consume(IExtensionGeometry* object) override;
  ConsumptionReturnTypeEnum Consume(IPointCloud* object) override;
  ConsumptionReturnTypeEnum Consume(ILod* object) override;
  ConsumptionReturnTypeEnum Consume(IPolygonMesh* object) override;
  ConsumptionReturnTypeEnum Consume(IWorkPlane* object) override;
  ConsumptionReturnTypeEnum Consume(IWorkAxis* object) override;
  ConsumptionReturnTypeEnum Consume(IWorkPoint* object) override;
  ConsumptionReturnTypeEnum Consume(ISketch* object) override;
  ConsumptionReturnTypeEnum Consume(ICurve* object) override;
  ConsumptionReturnTypeEnum Consume(IPoint* object) override;
  ConsumptionReturnTypeEnum Consume(IGroup* object) override;
  ConsumptionReturnTypeEnum Consume(ILayer* object) override;
  ConsumptionReturnTypeEnum Consume(IMaterialTexture* object) override;
  ConsumptionReturnTypeEnum Consume(IRenderStyle* object) override;
  ConsumptionReturnTypeEnum Consume(IFile* object) override;
  ConsumptionReturnTypeEnum Consume(IAssembly* object) override;
  ConsumptionReturnTypeEnum Consume(IInstance* object) override;
  ConsumptionReturnTypeEnum Consume(IPart* object) override;
  ConsumptionReturnTypeEnum Consume(IGeometricSet* object) override;
  ConsumptionReturnTypeEnum Consume(IBrep* object) override;
  void EndContainerObjectConsume(const UTF8String& id) const override;
  ModelingServiceSettings* CustomizedServices() const override;

 private:
  std::unique_ptr<STLConsumerImpl> impl_;
};

}  // namespace Mivo
