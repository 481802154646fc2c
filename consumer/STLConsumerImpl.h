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

namespace Mivo {

struct GeometryRegistry;
struct ColorRegistry;
struct MeshColorContext;
class OutputFile;

// The consumer's run state and every operation on it. Declared once here; each subsystem defines
// its own operations: the run itself in consumer/, collection and naming in collect/, writers and
// colour encoding in stl/. Owns the service settings, the name generator and, during a run, the
// two registries; the options and all model objects belong to the host.
class STLConsumerImpl {
 public:
  using Result = IConsumer::ConsumptionReturnTypeEnum;

  STLConsumerImpl(const UTF16String& outputPath, STLConsumerOptions* options);
  ~STLConsumerImpl();
  STLConsumerImpl(const STLConsumerImpl&) = delete;
  STLConsumerImpl& operator=(const STLConsumerImpl&) = delete;

  // Run start and end (consumer/).
  void BeginProcess();
  void EndProcess();

  // Geometry collection (collect/GeometryCollection.cpp).
  Result Consume(IPolygonMesh* mesh);
  Result Consume(IGeometricSet* set);
  Result Consume(IPart* part);
  Result Consume(IFile* file);
  bool AddMeshById(const UTF8String& id);

  // Colour collection (collect/ColorCollection.cpp).
  Result Consume(IRenderStyle* style);
  void SelectPartStyle(IPart* part);
  Color& StyleColor(const UTF8String& id);

  // Writers (stl/). Each writes selectedMeshes to one file, or nothing when it is empty.
  void WriteAsciiStl(const UTF8String& path);
  void WriteBinaryStl(const UTF8String& path);
  void WriteBinaryHeader(OutputFile& out, std::uint32_t facetCount);
  void WriteBinaryFacets(OutputFile& out, const IPolygonMesh& mesh);

  // Colour encoding of binary STL (stl/ColorEncoding.cpp).
  static constexpr std::size_t kHeaderColorBlockSize = 10;
  // The header's "COLOR=" block; answers its size, 0 when the file has no colour.
  std::size_t HeaderColorBlock(std::array<char, kHeaderColorBlockSize>& block) const;
  void PrepareMeshColor(const IPolygonMesh& mesh, MeshColorContext& context);
  std::uint16_t FacetAttribute(const IPolygonMesh& mesh, std::uint32_t polygon,
                               const MeshColorContext& context);

  UTF16String outputPath;
  STLConsumerOptions* options;  // the host's
  std::unique_ptr<EditableModelingServiceSettings> serviceSettings;
  std::unique_ptr<GeometryRegistry> geometry;  // during a run only
  std::unique_ptr<ColorRegistry> colors;       // during a run only
  bool bigEndianHost = false;
  std::int32_t filesWritten = 0;  // over the consumer's life, not per run
  std::unique_ptr<UniqueName> uniqueNames;

 private:
  void DeriveServiceSettings();
  void WriteSelected(const UTF8String& path);
};

}  // namespace Mivo
