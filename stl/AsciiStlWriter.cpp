// ASCII STL: one solid named ASCII holding every facet of the file's meshes, numbers as %e.

#include <cstring>

#include "collect/GeometryRegistry.h"
#include "consumer/STLConsumerImpl.h"
#include "host/LocaleHelper.h"
#include "host/NumericConverter.h"
#include "stl/FacetNormal.h"
#include "stl/FacetWalk.h"
#include "stl/OutputFile.h"
#include "stl/ScientificFormat.h"

namespace Mivo {

namespace {

// Longest facet: seven lines, twelve numbers.
constexpr std::size_t kMaxFacetText = 7 * 16 + 12 * (kScientificMaxChars + 1);

template <std::size_t N>
char* Put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

void PrintFacet(OutputFile& out, const Vector& cross, const FacetCorners& corners) {
  char* at = out.Reserve(kMaxFacetText);
  at = FormatFacetNormal(cross, Put(at, "  facet normal "));
  at = Put(at, "    outer loop\n");
  for (const Vector& p : corners.p)
    at = FormatScientificLine(p.X(), p.Y(), p.Z(), Put(at, "      vertex   "));
  out.Advance(Put(at, "    endloop\n  endfacet\n"));
}

void WriteAsciiMesh(OutputFile& out, const IPolygonMesh& mesh, bool first, bool last) {
  if (first) out.Write("solid ASCII\n", 12);
  ForEachFacetCorners(mesh, [&](std::uint32_t, const FacetCorners& corners) {
    PrintFacet(out, FacetCross(corners, mesh.IsClockwise() != 0), corners);
  });
  if (last) out.Write("endsolid\n", 9);
}

}  // namespace

void STLConsumerImpl::WriteAsciiStl(const UTF8String& path) {
  const std::vector<IPolygonMesh*>& meshes = geometry->selectedMeshes;
  if (meshes.empty()) return;
  OutputFile out(path, "w");
  // The formatter never consults the locale; the guard keeps anything the host's objects print
  // while we run in the classic locale as well.
  const LocaleHelper classic{UTF8String("")};
  const int n = NumericConverter::SizeToInt(meshes.size());
  for (int i = 0; i < n; ++i) WriteAsciiMesh(out, *meshes[i], i == 0, i == n - 1);
  out.Commit();
  ++filesWritten;
}

}  // namespace Mivo
