// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "consumer/STLConsumerOptions.h"
#include "host/Color.h"
#include "host/IConsumer.h"
#include "host/ModelingServiceSettings.h"
#include "host/UniqueName.h"
#include "stl/ColorEncoding.h"

namespace Mivo {

struct GeometryRegistry;
struct ColorRegistry;
class OutputFile;

// The consumer's run: its state, private here, and the operations the host's calls become. It
// hands the collection to the registries (collect/) and each file to the writers (stl/), giving
// each only what it uses. Owns the service settings, the name generator and, during a run, the
// two registries; the options and all model objects belong to the host.
class STLConsumerImpl {
 public:
  using Result = IConsumer::ConsumptionReturnTypeEnum;
  static constexpr std::size_t kHeaderColorBlockSize = FacetColors::kHeaderBlockSize;

  STLConsumerImpl(const UTF16String& outputPath, STLConsumerOptions* options);
  ~STLConsumerImpl();
  STLConsumerImpl(const STLConsumerImpl&) = delete;
  STLConsumerImpl& operator=(const STLConsumerImpl&) = delete;

  STLConsumerOptions* Options() const { return options_; }
  ModelingServiceSettings* ServiceSettings() const { return serviceSettings_.get(); }
  // Files written over the consumer's life, not per run.
  std::int32_t FilesWritten() const { return filesWritten_; }
  // The run's registries, none outside a run; for looking at, not for changing.
  const GeometryRegistry* Geometry() const { return geometry_.get(); }
  const ColorRegistry* Colors() const { return colors_.get(); }

  // Run start and end.
  void BeginProcess();
  void EndProcess();

  // Geometry collection.
  Result Consume(IPolygonMesh* mesh);
  Result Consume(IGeometricSet* set);
  Result Consume(IPart* part);
  Result Consume(IFile* file);
  bool AddMeshById(const UTF8String& id);

  // Colour collection.
  Result Consume(IRenderStyle* style);
  void SelectPartStyle(IPart* part);
  Color& StyleColor(const UTF8String& id);

  // Writers. Each writes the gathered meshes to one file, or nothing when there are none, and
  // counts the file.
  void WriteAsciiStl(const UTF8String& path);
  void WriteBinaryStl(const UTF8String& path);
  void WriteBinaryHeader(OutputFile& out, std::uint32_t facetCount);
  void WriteBinaryFacets(OutputFile& out, const IPolygonMesh& mesh);

  // Colour encoding of binary STL, from the run's colours.
  // The header's "COLOR=" block; answers its size, 0 when the file has no colour.
  std::size_t HeaderColorBlock(std::array<char, kHeaderColorBlockSize>& block) const;
  void PrepareMeshColor(const IPolygonMesh& mesh, MeshColorContext& context);
  std::uint16_t FacetAttribute(const IPolygonMesh& mesh, std::uint32_t polygon,
                               const MeshColorContext& context);

 private:
  void DeriveServiceSettings();
  bool WantsColor() const;
  // The colours of the file about to be written, drawn from the run's registry.
  FacetColors FileColors() const;
  void WriteSelected(const UTF8String& path);

  UTF16String outputPath_;
  STLConsumerOptions* options_;  // the host's
  std::unique_ptr<EditableModelingServiceSettings> serviceSettings_;
  std::unique_ptr<GeometryRegistry> geometry_;  // during a run only
  std::unique_ptr<ColorRegistry> colors_;       // during a run only
  bool bigEndianHost_ = false;
  std::int32_t filesWritten_ = 0;
  std::unique_ptr<UniqueName> uniqueNames_;
};

}  // namespace Mivo
