// SPDX-License-Identifier: MIT
// ASCII STL: one solid named ASCII holding every facet of the file's meshes, numbers as %e.

#include "stl/AsciiStlWriter.h"

#include <cstring>

#include "host/LocaleHelper.h"
#include "host/NumericConverter.h"
#include "stl/FacetNormal.h"
#include "stl/FacetWalk.h"
#include "stl/ScientificFormat.h"

namespace Mivo {

namespace {

// A facet's fixed text; each of its four number lines ends in three numbers, two spaces between
// them and '\n'.
constexpr char kNormalLine[] = "  facet normal ";
constexpr char kLoopStart[] = "    outer loop\n";
constexpr char kVertexLine[] = "      vertex   ";
constexpr char kFacetEnd[] = "    endloop\n  endfacet\n";
constexpr char kSolidEnd[] = "endsolid\n";

constexpr std::size_t kFixedFacetText =
    sizeof kNormalLine + sizeof kLoopStart + 3 * sizeof kVertexLine + sizeof kFacetEnd - 6 + 4 * 3;
static_assert(kFixedFacetText == 110, "four number lines and three fixed ones");
// Longest facet: twelve numbers of at most kScientificMaxChars.
constexpr std::size_t kMaxFacetText = kFixedFacetText + 12 * kScientificMaxChars;
// Shortest facet: twelve numbers of at least three characters ("inf", "nan"; what the host's
// UnitVector::Normalise answers for a degenerate triangle is the host library's own).
constexpr std::uint64_t kMinFacetText = kFixedFacetText + 12 * 3;

// Keeps room taken ahead for the rest of the file as it grows: the bytes handed over so far and
// the fewest that the remaining facets and the last line can take, a lower bound of the file's
// size that rises as facets turn out longer than the least. Renewed every kStep facets.
class Reservation {
 public:
  Reservation(OutputFile& out, std::uint64_t facets) : out_(out), left_(facets) { Renew(); }
  // A host that answers more facets now than it counted gets no more room than it has.
  void FacetDone() {
    if (left_ > 0 && --left_ % kStep == 0) Renew();
  }

 private:
  static constexpr std::uint64_t kStep = 1 << 16;  // 9.5 MB at the least
  void Renew() { out_.ReserveSize(out_.Size() + left_ * kMinFacetText + sizeof kSolidEnd - 1); }

  OutputFile& out_;
  std::uint64_t left_;
};

template <std::size_t N>
char* Put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

void PrintFacet(OutputFile& out, const Vector& cross, const FacetCorners& corners) {
  char* at = out.Reserve(kMaxFacetText);
  at = FormatFacetNormal(cross, Put(at, kNormalLine));
  at = Put(at, kLoopStart);
  for (const Vector& p : corners.p)
    at = FormatScientificLine(p.X(), p.Y(), p.Z(), Put(at, kVertexLine));
  out.Advance(Put(at, kFacetEnd));
}

void WriteAsciiMesh(OutputFile& out, Reservation& room, const IPolygonMesh& mesh, bool first,
                    bool last) {
  if (first) out.Write("solid ASCII\n", 12);
  ForEachFacetCorners(mesh, [&](std::uint32_t, const FacetCorners& corners) {
    PrintFacet(out, FacetCross(corners, mesh.IsClockwise() != 0), corners);
    room.FacetDone();
  });
  if (last) out.Write(kSolidEnd, sizeof kSolidEnd - 1);
}

}  // namespace

void WriteAsciiSolid(OutputFile& out, const std::vector<IPolygonMesh*>& meshes) {
  if (meshes.empty()) return;
  // The formatter never consults the locale; the guard keeps anything the host's objects print
  // while we run in the classic locale as well.
  const LocaleHelper classic{UTF8String("")};
  const int n = NumericConverter::SizeToInt(meshes.size());
  Reservation room(out, CountFacets(meshes));
  for (int i = 0; i < n; ++i) WriteAsciiMesh(out, room, *meshes[i], i == 0, i == n - 1);
}

bool WriteAsciiStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes) {
  if (meshes.empty()) return false;
  OutputFile out(path, "w");
  WriteAsciiSolid(out, meshes);
  out.Commit();
  return true;
}

}  // namespace Mivo
