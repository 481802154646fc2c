// Binary STL: an 80-byte header, a 32-bit facet count and a 50-byte record per facet, every
// number little-endian.

#include <cstring>
#include <limits>

#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "host/IOUtil.h"
#include "stl/ByteOrder.h"
#include "stl/ColorEncoding.h"
#include "stl/FacetNormal.h"
#include "stl/FacetWalk.h"
#include "stl/OutputFile.h"
#include "stl/PendingNormals.h"

namespace Mivo {

namespace {

constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kRecordSize = 50;

// Records are filled a batch at a time in the output buffer (at most 800 bytes of it), so that the
// bookkeeping of the buffer and of the pending normals is done once per batch.
constexpr int kBatch = 16;

// The records of one mesh, with the byte order fixed at compile time. Each facet's host calls
// are made in turn as its record is filled; only its normal is left to the buffer's finisher.
template <bool kReverse>
void WriteRecords(OutputFile& out, PendingNormals& normals, const IPolygonMesh& mesh,
                  STLConsumerImpl& impl, const MeshColorContext& color) {
  char* batch = nullptr;
  Vector* cross = nullptr;
  int n = 0;
  ForEachFacet(mesh, [&](std::uint32_t i, const IPolygon& triangle) {
    if (n == 0) {
      batch = out.Reserve(kBatch * kRecordSize);
      cross = normals.Reserve(batch, kBatch);
    }
    cross[n] = FacetCross(mesh, triangle);
    char* at = batch + n * kRecordSize + 12;  // past the normal's place
    const std::uint32_t* corners = triangle.VertexIndices();
    const Vector p0 = mesh.VertexPosition(corners[0]);
    const Vector p1 = mesh.VertexPosition(corners[1]);
    const Vector p2 = mesh.VertexPosition(corners[2]);
    if (kReverse) {
      at = WriteFloatTriple(at, p0.X(), p0.Y(), p0.Z(), true);
      at = WriteFloatTriple(at, p1.X(), p1.Y(), p1.Z(), true);
      at = WriteFloatTriple(at, p2.X(), p2.Y(), p2.Z(), true);
    } else {
      at = WriteCornerFloats(at, p0, p1, p2);
    }
    WriteValue(at, color.wanted ? impl.FacetAttribute(mesh, i, color) : kNoColorAttribute,
               kReverse);
    if (++n == kBatch) {
      out.Advance(batch + n * kRecordSize);
      n = 0;
    }
  });
  if (n > 0) {
    out.Advance(batch + n * kRecordSize);
    normals.GiveBack(kBatch - n);
  }
}

}  // namespace

void STLConsumerImpl::WriteBinaryStl(const UTF8String& path) {
  const std::vector<IPolygonMesh*>& meshes = geometry->selectedMeshes;
  if (meshes.empty()) return;
  const int n = NumericConverter::SizeToInt(meshes.size());
  // Counted before anything is opened: a count that does not fit the format is refused, not
  // wrapped into a file that readers would misread.
  std::uint64_t facets = 0;
  for (int i = 0; i < n; ++i)
    ForEachFacet(*meshes[i], [&](std::uint32_t, const IPolygon&) { ++facets; });
  if (facets > std::numeric_limits<std::uint32_t>::max())
    ThrowFileException(path, FileErrorContentTooLarge, 0);

  // The normals are computed as each buffer is written.
  PendingNormals normals(kRecordSize, OutputFile::kBufferSize, facets, kBatch, bigEndianHost);
  OutputFile out(path, "wb");
  out.ReserveSize(kHeaderSize + 4 + kRecordSize * facets);
  WriteBinaryHeader(out, static_cast<std::uint32_t>(facets));
  out.SetFinisher(normals.Finisher());
  for (int i = 0; i < n; ++i) WriteBinaryFacets(out, normals, *meshes[i]);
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

void STLConsumerImpl::WriteBinaryFacets(OutputFile& out, PendingNormals& normals,
                                        const IPolygonMesh& mesh) {
  MeshColorContext color;
  PrepareMeshColor(mesh, color);
  if (bigEndianHost) {
    WriteRecords<true>(out, normals, mesh, *this, color);
  } else {
    WriteRecords<false>(out, normals, mesh, *this, color);
  }
}

}  // namespace Mivo
