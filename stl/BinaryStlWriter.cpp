// SPDX-License-Identifier: MIT
// Binary STL: an 80-byte header, a 32-bit facet count and a 50-byte record per facet, every
// number little-endian.

#include "stl/BinaryStlWriter.h"

#include <array>
#include <cstring>
#include <limits>

#include "host/IOUtil.h"
#include "host/NumericConverter.h"
#include "stl/ByteOrder.h"
#include "stl/FacetNormal.h"
#include "stl/FacetWalk.h"

namespace Mivo {

namespace {

constexpr std::size_t kHeaderSize = BinaryStlWriter::kHeaderSize;
constexpr std::size_t kRecordSize = BinaryStlWriter::kRecordSize;
constexpr std::uint64_t kMostFacets = std::numeric_limits<std::uint32_t>::max();

// The records of one mesh, with the byte order fixed at compile time. Each facet takes its host
// calls in turn (polygon, corners, winding, then its colour), and its record is filled from
// those answers alone.
template <bool kReverse>
void WriteRecords(OutputFile& out, const IPolygonMesh& mesh, FacetColors& colors,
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
        color.wanted ? colors.Attribute(mesh, i, color) : kNoColorAttribute;
    out.Advance(WriteValue(at, attribute, kReverse));
  });
}

}  // namespace

void BinaryStlWriter::WriteHeader(std::uint32_t facetCount) {
  std::array<char, FacetColors::kHeaderBlockSize> block;
  const std::size_t blockSize = colors_.HeaderBlock(block);
  char header[kHeaderSize];
  std::memset(header, ' ', kHeaderSize);
  std::memcpy(header, "STLB ", 5);
  // A version text too long for the header gives way, so the count stays at offset 80.
  std::size_t at = 5 + IOUtil::MivoBuildVersion().UTF8(header + 5, kHeaderSize - 6 - blockSize);
  header[at++] = ' ';
  std::memcpy(header + at, block.data(), blockSize);
  out_.Write(header, kHeaderSize);
  char count[4];
  WriteValue(count, facetCount, reverseBytes_);
  out_.Write(count, sizeof count);
  headerCount_ = facetCount;
}

void BinaryStlWriter::WriteFacets(const IPolygonMesh& mesh) {
  MeshColorContext color;
  colors_.PrepareMesh(mesh, color);
  if (reverseBytes_) {
    WriteRecords<true>(out_, mesh, colors_, color);
  } else {
    WriteRecords<false>(out_, mesh, colors_, color);
  }
}

void BinaryStlWriter::Finish() {
  // Only records follow the header, so the file's size tells how many were written.
  const std::uint64_t records = (out_.Size() - kHeaderSize - 4) / kRecordSize;
  if (records == headerCount_) return;
  if (records > kMostFacets) out_.Fail(FileErrorContentTooLarge, 0);
  char count[4];
  WriteValue(count, static_cast<std::uint32_t>(records), reverseBytes_);
  out_.Rewrite(kHeaderSize, count, sizeof count);
}

bool WriteBinaryStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes,
                        bool reverseBytes, FacetColors& colors) {
  if (meshes.empty()) return false;
  const int n = NumericConverter::SizeToInt(meshes.size());
  // Counted before anything is opened: a count that does not fit the format is refused, not
  // wrapped into a file that readers would misread.
  const std::uint64_t facets = CountFacets(meshes);
  if (facets > kMostFacets) ThrowFileException(path, FileErrorContentTooLarge, 0);

  OutputFile out(path, "wb");
  out.ReserveSize(kHeaderSize + 4 + kRecordSize * facets);
  BinaryStlWriter writer(out, reverseBytes, colors);
  writer.WriteHeader(static_cast<std::uint32_t>(facets));
  for (int i = 0; i < n; ++i) writer.WriteFacets(*meshes[i]);
  writer.Finish();
  out.Commit();
  return true;
}

}  // namespace Mivo
