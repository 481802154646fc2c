// SPDX-License-Identifier: MIT
#include "translate/occt/CadImport.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressScope.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "translate/model/Errors.h"
#include "translate/model/Paths.h"
#include "translate/occt/FacetBudget.h"
#include "translate/occt/ProductMeshing.h"
#include "translate/occt/SurfaceDeviation.h"
#include "translate/occt/TerminalProgress.h"

namespace Mivo::Translate {

namespace {

// Turns the leaf parts of a CAD file into meshes and instances of the model. FillModel drives it:
// it derives a tolerance from the options and the size of the whole, refuses work beyond the facet
// budget, meshes each product once, and then has Fill store the triangles by face colour and place
// them through the leaves. ImportProgress splits one progress bar between reading and meshing, and
// its Reading must be called before its Meshing.
Transform ToTransform(const gp_Trsf& trsf) {
  Transform t;
  // gp_Trsf counts rows and columns from 1, and its fourth column is the translation.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) t.m[row][column] = trsf.Value(row + 1, column + 1);
  return t;
}

// The diagonal of the box around all placed leaves, in the file's frame; 0 when nothing has an
// extent. A product's box is turned along with its leaf and boxed again, so the result can exceed
// the tight one.
double Diagonal(const CadLeafParts& parts) {
  Bnd_Box box;
  for (const CadLeaf& leaf : parts.leaves) {
    Bnd_Box product;
    BRepBndLib::Add(parts.products[leaf.product].shape, product, false);
    box.Add(product.Transformed(leaf.toFile));
  }
  return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

TessellationRequest RequestFor(const TessellationOptions& options, double diagonal) {
  TessellationRequest request;
  // An absolute tolerance wins over the relative one: without it, 0.001 of a diagonal of 500 gives
  // 0.5.
  request.tolerance = options.tolerance ? *options.tolerance : options.relativeTolerance * diagonal;
  request.normalToleranceDegrees = options.normalToleranceDegrees;
  request.maxEdge = options.maxEdge;
  return request;
}

// A number rounded up to two significant digits, as an option's value.
std::string RoundedUp(double value) {
  // The power of ten of the second significant digit: 0.01234 gives 0.001, so 12.34 is raised to
  // 13 and the text reads 0.013. The value must be positive for the logarithm.
  const double scale = std::pow(10.0, std::floor(std::log10(value)) - 1.0);
  std::ostringstream text;
  // The tiny reduction keeps a value that already has two digits from moving up a step when the
  // division lands just above a whole number.
  text << std::setprecision(2) << std::ceil(value / scale * (1.0 - 1e-12)) * scale;
  return text.str();
}

// Refuses, before meshing, parts that would need more facets than the options allow, saying
// which tolerance would do.
void CheckFacetBudget(const std::string& path, const CadLeafParts& parts,
                      const TessellationOptions& options, double tolerance, double diagonal) {
  if (options.maxFacets == 0) return;
  const FacetEstimate estimate(parts, options.normalToleranceDegrees, options.maxEdge);
  const double facets = estimate.At(tolerance);
  const double budget = static_cast<double>(options.maxFacets);
  if (facets <= budget) return;
  std::ostringstream text;
  text << std::setprecision(3) << "\"" << path << "\" would need about " << facets / 1e6
       << " million facets at tolerance " << tolerance << ", more than --max-facets "
       << options.maxFacets << " allows: ";
  // Rounding up matters here: a suggestion rounded down could fall below the smallest tolerance
  // that fits and be refused again.
  if (const std::optional<double> fits = estimate.SmallestTolerance(budget)) {
    text << "--tolerance " << RoundedUp(*fits);
    if (diagonal > 0.0) text << " or --tolerance-relative " << RoundedUp(*fits / diagonal);
    text << " fits it";
  } else {
    text << "no tolerance fits it at --normal-tolerance " << options.normalToleranceDegrees
         << (options.maxEdge ? " and this --max-edge" : "") << ": allow a larger angle";
  }
  text << ", or give a larger --max-facets (0: no limit)";
  throw std::runtime_error(text.str());
}

// The leaf part that shows a product, for messages about it.
std::string PartName(const CadLeafParts& parts, std::size_t product, const std::string& path) {
  // Several leaves may share a product; the first one with a name speaks for it.
  for (const CadLeaf& leaf : parts.leaves)
    if (leaf.product == product && !leaf.name.empty()) return leaf.name;
  return BaseName(path);
}

// Which faces of a product stayed beyond the tolerance, and why, as the user can find them: by
// their numbers in the part, first to last as the file holds them.
std::string MissNote(const CadLeafParts& parts, std::size_t p, const MeshedProduct& product,
                     double tolerance, const std::string& path) {
  constexpr std::size_t kNamed = 10;
  double farthest = 0.0, edges = 0.0;
  std::ostringstream text;
  text << std::setprecision(3) << "part \"" << PartName(parts, p, path)
       << "\": " << (product.misses.size() == 1 ? "face " : "faces ");
  for (std::size_t i = 0; i < product.misses.size(); ++i) {
    const FaceMiss& miss = product.misses[i];
    // Both maxima run over every miss, although at most kNamed face numbers are printed: 12 misses
    // list ten and add "and 2 more".
    farthest = std::max(farthest, miss.deviation);
    edges = std::max(edges, EdgesOffSurface(TopoDS::Face(parts.products[p].faces(miss.face))));
    if (i < kNamed) text << (i == 0 ? "" : ", ") << miss.face;
  }
  if (product.misses.size() > kNamed) text << " and " << product.misses.size() - kNamed << " more";
  const bool one = product.misses.size() == 1;
  text << " of " << parts.products[p].faces.Extent() << (one ? " lies" : " lie") << " up to "
       << farthest << (one ? " off its surface" : " off their surfaces")
       << ", beyond the tolerance " << tolerance << ": ";
  // Edges that are themselves farther off than the tolerance are given as the cause, since finer
  // facets do not move them.
  if (edges > tolerance)
    text << (one ? "its edges lie up to " : "their edges lie up to ") << edges
         << (one ? " off it" : " off them");
  else
    text << "refining did not bring " << (one ? "it" : "them") << " closer";
  return text.str();
}

// A product's triangles become one mesh for the faces without a colour of their own, which take
// the instance's, and one for each face colour.
std::vector<std::uint32_t> AddMeshes(const CadProduct& product, const TriangleMesh& mesh,
                                     ImportedModel& model) {
  using Key = std::tuple<bool, float, float, float, float>;
  // Key{} starts with false and so sorts before every colour. The flag also keeps a face without a
  // colour apart from one whose colour is all zeros.
  std::map<Key, std::vector<std::uint32_t>> groups;  // triangles by colour, none first
  for (std::uint32_t t = 0; t < mesh.TriangleCount(); ++t) {
    const std::optional<Rgba>& color = product.faceColors[mesh.faces[t]];
    groups[color ? Key{true, color->r, color->g, color->b, color->a} : Key{}].push_back(t);
  }
  std::vector<std::uint32_t> meshes;
  // Maps a vertex of the product's mesh to its number in the group's mesh; all bits set means not
  // copied yet.
  std::vector<std::uint32_t> vertexOf(mesh.positions.size() / 3);
  for (const auto& [key, triangles] : groups) {
    // Each group numbers its vertices from 0, so a vertex on the border of two colours is copied
    // into both meshes.
    std::fill(vertexOf.begin(), vertexOf.end(), ~std::uint32_t{0});
    std::vector<double> positions;
    std::vector<std::uint32_t> corners;
    corners.reserve(3 * triangles.size());
    for (const std::uint32_t t : triangles)
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = mesh.triangles[3 * static_cast<std::size_t>(t) + i];
        // Numbers are given in order of first use: triangles (5, 2, 9) and (9, 2, 4) become (0, 1,
        // 2) and (2, 1, 3), with four positions stored.
        if (vertexOf[v] == ~std::uint32_t{0}) {
          vertexOf[v] = static_cast<std::uint32_t>(positions.size() / 3);
          positions.insert(positions.end(), &mesh.positions[3 * static_cast<std::size_t>(v)],
                           &mesh.positions[3 * static_cast<std::size_t>(v)] + 3);
        }
        corners.push_back(vertexOf[v]);
      }
    ImportedMesh out;
    model.Assign(out.positions, positions);
    model.Assign(out.corners, corners);
    std::uint32_t* counts = model.Allocate(out.cornerCounts, triangles.size());
    std::fill(counts, counts + triangles.size(), 3u);
    if (std::get<0>(key))
      out.color = Rgba{std::get<1>(key), std::get<2>(key), std::get<3>(key), std::get<4>(key)};
    model.meshes.push_back(std::move(out));
    // An index into the whole model's list, which may already hold meshes of earlier products.
    meshes.push_back(static_cast<std::uint32_t>(model.meshes.size() - 1));
  }
  return meshes;
}

// Entry p of meshed must belong to entry p of parts.products. All products are stored before the
// first instance, because instances refer to meshes by index: a screw placed 40 times has its
// meshes stored once and gets 40 instances.
void Fill(const std::string& path, const CadLeafParts& parts,
          const std::vector<MeshedProduct>& meshed, double tolerance, ImportedModel& model) {
  std::vector<std::vector<std::uint32_t>> meshesOf(parts.products.size());
  for (std::size_t p = 0; p < parts.products.size(); ++p) {
    const MeshedProduct& product = meshed[p];
    // A product without a single triangle ends the import, while one that lost some of its faces
    // is kept with a warning.
    if (product.mesh.TriangleCount() == 0)
      throw std::runtime_error("could not tessellate part \"" + PartName(parts, p, path) +
                               "\" of \"" + path + "\"");
    if (product.facesWithoutTriangles > 0)
      model.notes.warnings.push_back("part \"" + PartName(parts, p, path) +
                                     "\": " + std::to_string(product.facesWithoutTriangles) +
                                     " of " + std::to_string(parts.products[p].faces.Extent()) +
                                     " faces could not be tessellated and are left out");
    if (!product.misses.empty())
      model.notes.warnings.push_back(MissNote(parts, p, product, tolerance, path));
    meshesOf[p] = AddMeshes(parts.products[p], product.mesh, model);
  }
  for (const CadLeaf& leaf : parts.leaves)
    model.instances.push_back(
        {leaf.name, ToTransform(leaf.toFile), meshesOf[leaf.product], leaf.color});
}

}  // namespace

// The whole is 10 steps, 3 for reading and 7 for meshing. A negative descriptor leaves the
// indicator null, so nothing is shown. whole_ starts from indicator_, which therefore has to be
// declared before it in the class.
ImportProgress::ImportProgress(const ReadOptions& options)
    : indicator_(options.progressDescriptor >= 0 ? new TerminalProgress(options.progressDescriptor)
                                                 : nullptr),
      whole_(Message_ProgressIndicator::Start(indicator_), nullptr, 10) {}

Message_ProgressRange ImportProgress::Reading() {
  stage_.emplace(whole_.Next(3), "reading", 1);
  return stage_->Next();
}

Message_ProgressRange ImportProgress::Meshing() {
  // Closes the reading stage first; emplace alone would evaluate whole_.Next(7) while that stage
  // was still open.
  stage_.reset();
  stage_.emplace(whole_.Next(7), "meshing", 1);
  return stage_->Next();
}

// Meant to run before the file is read, so that a request that cannot be met costs no reading
// time.
void RequireTessellation(const std::string& path, const ReadOptions& options) {
  if (!options.triangulate)
    throw std::runtime_error("\"" + path +
                             "\" holds solids, which are written only when they are tessellated");
}

void FillModel(const std::string& path, const CadParts& read, const ReadOptions& options,
               const Message_ProgressRange& meshing, ImportedModel& model) {
  const CadLeafParts& parts = read.parts;
  if (parts.leaves.empty())
    throw std::runtime_error("\"" + path + "\" has no surfaces to tessellate" +
                             (parts.hidden.empty() ? "" : " but hidden ones (--include-hidden)"));
  // Hidden parts are noted even though they are not meshed; a nameless one goes by the file's
  // name.
  for (const std::string& name : parts.hidden)
    model.notes.hidden.push_back(name.empty() ? BaseName(path) : name);
  try {
    const double diagonal = Diagonal(parts);
    const TessellationRequest request = RequestFor(options.tessellation, diagonal);
    // Has to come before MeshProducts, as its purpose is to avoid that work. The same tolerance
    // serves the estimate, the meshing and the warnings.
    CheckFacetBudget(path, parts, options.tessellation, request.tolerance, diagonal);
    const std::vector<MeshedProduct> meshed = MeshProducts(parts.products, request, meshing);
    Fill(path, parts, meshed, request.tolerance, model);
    ImportedModel::Tessellation tessellated{0.0, request.tolerance};
    // The model reports its worst product: deviations of 0.02 and 0.05 give 0.05.
    for (const MeshedProduct& product : meshed)
      tessellated.deviation = std::max(tessellated.deviation, product.deviation);
    model.tessellated = tessellated;
  } catch (const Standard_Failure& failure) {
    // Errors thrown as std::runtime_error, such as the budget's, are not caught here and keep
    // their own wording.
    ThrowBadFormat(path, std::string("could not tessellate it: ") + failure.GetMessageString());
  }
  // Stays empty when the unit is unknown. The positions arrive already scaled by the caller, which
  // the next flag records.
  model.unitInMetres = read.positionsInMetres;
  model.scaledOnReading = true;
  model.declaredUnitInMetres = read.declaredInMetres;
}

}  // namespace Mivo::Translate
