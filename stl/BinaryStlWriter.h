// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/ModelObjects.h"
#include "host/Strings.h"
#include "output/OutputFile.h"
#include "stl/ColorEncoding.h"

namespace Mivo {

// Binary STL into one output file: the header with the count it is given, then the records of
// each mesh in turn. Refers to the file and the colours, owns neither. Finish() makes the
// header's count that of the records written; the caller then commits the file.
class BinaryStlWriter {
 public:
  static constexpr std::size_t kHeaderSize = 80;
  static constexpr std::size_t kRecordSize = 50;

  // `reverseBytes`: the machine is big-endian, so every number is written in reverse.
  BinaryStlWriter(OutputFile& out, bool reverseBytes, FacetColors& colors)
      : out_(out), reverseBytes_(reverseBytes), colors_(colors) {}

  // The 80 header bytes and the count; the first thing written to the file.
  void WriteHeader(std::uint32_t facetCount);
  void WriteFacets(const IPolygonMesh& mesh);
  // A host whose meshes gave other facets than it counted gets the true count in the header,
  // where the file can be rewritten; elsewhere FileException code 7 (8 past 32 bits).
  void Finish();

 private:
  OutputFile& out_;
  const bool reverseBytes_;
  FacetColors& colors_;
  std::uint32_t headerCount_ = 0;
};

// Writes the meshes as one new binary STL file at `path`, put in place when complete; answers
// whether it wrote one (none for no meshes). More facets than the format counts are refused,
// FileException code 8, before anything is opened.
bool WriteBinaryStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes,
                        bool reverseBytes, FacetColors& colors);

}  // namespace Mivo
