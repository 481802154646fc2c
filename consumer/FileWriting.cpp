// SPDX-License-Identifier: MIT
// Each file of the run, handed to the writers with what they use: the gathered meshes, the byte
// order and, for binary, the colours of the run's registry.

#include "collect/ColorRegistry.h"
#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "stl/AsciiStlWriter.h"
#include "stl/BinaryStlWriter.h"
#include "stl/StlFile.h"

namespace Mivo {

// Connects the consumer's run state to the STL writers: each method builds a fresh FacetColors
// from the registry and passes it on with the gathered meshes. Building it per call means a file
// gets the style that is current at that moment. The whole-file methods add to filesWritten_ when
// the writer reports success, and the handler for the model file later reads that count.
FacetColors STLConsumerImpl::FileColors() const {
  // Without a colour registry there are no maps to refer to, so the writers get a default
  // FacetColors.
  if (!colors_) return FacetColors();
  return FacetColors(colors_->styleColors, colors_->currentStyleId, options_->WantColor());
}

void STLConsumerImpl::WriteSelected(const UTF8String& path) {
  FacetColors colors = FileColors();
  // The form holds a pointer to the local colours, so they have to live until WriteStlFile
  // returns.
  const StlForm form{options_->WantBinary(), bigEndianHost_, &colors};
  // A file that was not written leaves the count alone, so geometry directly under the model file
  // can still be written if no part succeeded.
  if (WriteStlFile(path, geometry_->selectedMeshes, form)) ++filesWritten_;
}

void STLConsumerImpl::WriteAsciiStl(const UTF8String& path) {
  if (WriteAsciiStlFile(path, geometry_->selectedMeshes)) ++filesWritten_;
}

void STLConsumerImpl::WriteBinaryStl(const UTF8String& path) {
  FacetColors colors = FileColors();
  if (WriteBinaryStlFile(path, geometry_->selectedMeshes, bigEndianHost_, colors)) ++filesWritten_;
}

void STLConsumerImpl::WriteBinaryHeader(OutputFile& out, std::uint32_t facetCount) {
  FacetColors colors = FileColors();
  BinaryStlWriter(out, bigEndianHost_, colors).WriteHeader(facetCount);
}

void STLConsumerImpl::WriteBinaryFacets(OutputFile& out, const IPolygonMesh& mesh) {
  FacetColors colors = FileColors();
  BinaryStlWriter(out, bigEndianHost_, colors).WriteFacets(mesh);
}

std::size_t STLConsumerImpl::HeaderColorBlock(
    std::array<char, kHeaderColorBlockSize>& block) const {
  return FileColors().HeaderBlock(block);
}

void STLConsumerImpl::PrepareMeshColor(const IPolygonMesh& mesh, MeshColorContext& context) {
  FileColors().PrepareMesh(mesh, context);
}

std::uint16_t STLConsumerImpl::FacetAttribute(const IPolygonMesh& mesh, std::uint32_t polygon,
                                              const MeshColorContext& context) {
  return FileColors().Attribute(mesh, polygon, context);
}

}  // namespace Mivo
