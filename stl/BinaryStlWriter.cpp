// SPDX-License-Identifier: MIT
// Binary STL: an 80-byte header, a 32-bit facet count and a 50-byte record per facet, every
// number little-endian.

#include <cstring>
#include <limits>

#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "host/IOUtil.h"
#include "output/OutputFile.h"
#include "stl/ByteOrder.h"
#include "stl/ColorEncoding.h"
#include "stl/FacetNormal.h"
#include "stl/FacetWalk.h"

namespace Mivo {

namespace {

constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kRecordSize = 50;

// The records of one mesh, with the byte order fixed at compile time. Each facet takes its host
// calls in turn (polygon, corners, winding, then its colour), and its record is filled from
// those answers alone.
template <bool kReverse>
void WriteRecords(OutputFile& out, const IPolygonMesh& mesh, STLConsumerImpl& impl,
                  const MeshColorContext& color) {
  ForEachFacetCorners(mesh, [&](std::uint32_t i, const FacetCorners& corners) {
    // Asked before the arithmetic, so that nothing need be kept across the call.
    const bool clockwise = mesh.IsClockwise() != 0;
    char* record = out.Reserve(kRecordSize);
    const Vector* p = corners.p;
    char* at = WriteCornerFloats(record + 12, p[0], p[1], p[2], kReverse);
    float normal[3];
    FloatFacetNormal(FacetCross(corners, clockwise), normal);
    WriteFloats(record, normal, kReverse);
    const std::uint16_t attribute =
        color.wanted ? impl.FacetAttribute(mesh, i, color) : kNoColorAttribute;
    out.Advance(WriteValue(at, attribute, kReverse));
  });
}

}  // namespace

void STLConsumerImpl::WriteBinaryStl(const UTF8String& path) {
  const std::vector<IPolygonMesh*>& meshes = geometry->selectedMeshes;
  if (meshes.empty()) return;
  const int n = NumericConverter::SizeToInt(meshes.size());
  // Counted before anything is opened: a count that does not fit the format is refused, not
  // wrapped into a file that readers would misread.
  const std::uint64_t facets = CountFacets(meshes);
  if (facets > std::numeric_limits<std::uint32_t>::max())
    ThrowFileException(path, FileErrorContentTooLarge, 0);

  OutputFile out(path, "wb");
  out.ReserveSize(kHeaderSize + 4 + kRecordSize * facets);
  WriteBinaryHeader(out, static_cast<std::uint32_t>(facets));
  for (int i = 0; i < n; ++i) WriteBinaryFacets(out, *meshes[i]);
  out.Commit();
  ++filesWritten;
}

void STLConsumerImpl::WriteBinaryHeader(OutputFile& out, std::uint32_t facetCount) {
  std::array<char, kHeaderColorBlockSize> block;
  const std::size_t blockSize = HeaderColorBlock(block);
  char header[kHeaderSize];
  std::memset(header, ' ', kHeaderSize);
  std::memcpy(header, "STLB ", 5);
  // A version text too long for the header gives way, so the count stays at offset 80.
  std::size_t at = 5 + IOUtil::MivoBuildVersion().UTF8(header + 5, kHeaderSize - 6 - blockSize);
  header[at++] = ' ';
  std::memcpy(header + at, block.data(), blockSize);
  out.Write(header, kHeaderSize);
  char count[4];
  WriteValue(count, facetCount, bigEndianHost);
  out.Write(count, sizeof count);
}

void STLConsumerImpl::WriteBinaryFacets(OutputFile& out, const IPolygonMesh& mesh) {
  MeshColorContext color;
  PrepareMeshColor(mesh, color);
  if (bigEndianHost) {
    WriteRecords<true>(out, mesh, *this, color);
  } else {
    WriteRecords<false>(out, mesh, *this, color);
  }
}

}  // namespace Mivo
