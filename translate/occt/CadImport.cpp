// SPDX-License-Identifier: MIT
#include "translate/occt/CadImport.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressScope.hxx>
#include <Standard_Failure.hxx>

#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "translate/model/Errors.h"
#include "translate/model/Paths.h"
#include "translate/occt/ProductMeshing.h"
#include "translate/occt/TerminalProgress.h"

namespace Mivo::Translate {

namespace {

Transform ToTransform(const gp_Trsf& trsf) {
  Transform t;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) t.m[row][column] = trsf.Value(row + 1, column + 1);
  return t;
}

double Diagonal(const CadLeafParts& parts) {
  Bnd_Box box;
  for (const CadLeaf& leaf : parts.leaves) {
    Bnd_Box product;
    BRepBndLib::Add(parts.products[leaf.product].shape, product, false);
    box.Add(product.Transformed(leaf.toFile));
  }
  return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

TessellationRequest RequestFor(const TessellationOptions& options, const CadLeafParts& parts) {
  TessellationRequest request;
  request.tolerance =
      options.tolerance ? *options.tolerance : options.relativeTolerance * Diagonal(parts);
  request.normalToleranceDegrees = options.normalToleranceDegrees;
  request.maxEdge = options.maxEdge;
  return request;
}

// The leaf part that shows a product, for messages about it.
std::string PartName(const CadLeafParts& parts, std::size_t product, const std::string& path) {
  for (const CadLeaf& leaf : parts.leaves)
    if (leaf.product == product && !leaf.name.empty()) return leaf.name;
  return BaseName(path);
}

// A product's triangles become one mesh for the faces without a colour of their own, which take
// the instance's, and one for each face colour.
std::vector<std::uint32_t> AddMeshes(const CadProduct& product, const TriangleMesh& mesh,
                                     ImportedModel& model) {
  using Key = std::tuple<bool, float, float, float, float>;
  std::map<Key, std::vector<std::uint32_t>> groups;  // triangles by colour, none first
  for (std::uint32_t t = 0; t < mesh.TriangleCount(); ++t) {
    const std::optional<Rgba>& color = product.faceColors[mesh.faces[t]];
    groups[color ? Key{true, color->r, color->g, color->b, color->a} : Key{}].push_back(t);
  }
  std::vector<std::uint32_t> meshes;
  std::vector<std::uint32_t> vertexOf(mesh.positions.size() / 3);
  for (const auto& [key, triangles] : groups) {
    std::fill(vertexOf.begin(), vertexOf.end(), ~std::uint32_t{0});
    std::vector<double> positions;
    std::vector<std::uint32_t> corners;
    corners.reserve(3 * triangles.size());
    for (const std::uint32_t t : triangles)
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t v = mesh.triangles[3 * static_cast<std::size_t>(t) + i];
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
    meshes.push_back(static_cast<std::uint32_t>(model.meshes.size() - 1));
  }
  return meshes;
}

void Fill(const std::string& path, const CadLeafParts& parts,
          const std::vector<MeshedProduct>& meshed, ImportedModel& model) {
  std::vector<std::vector<std::uint32_t>> meshesOf(parts.products.size());
  for (std::size_t p = 0; p < parts.products.size(); ++p) {
    const MeshedProduct& product = meshed[p];
    if (product.mesh.TriangleCount() == 0)
      throw std::runtime_error("could not tessellate part \"" + PartName(parts, p, path) +
                               "\" of \"" + path + "\"");
    if (product.facesWithoutTriangles > 0)
      model.notes.warnings.push_back("part \"" + PartName(parts, p, path) +
                                     "\": " + std::to_string(product.facesWithoutTriangles) +
                                     " of " + std::to_string(parts.products[p].faces.Extent()) +
                                     " faces could not be tessellated and are left out");
    meshesOf[p] = AddMeshes(parts.products[p], product.mesh, model);
  }
  for (const CadLeaf& leaf : parts.leaves)
    model.instances.push_back(
        {leaf.name, ToTransform(leaf.toFile), meshesOf[leaf.product], leaf.color});
}

}  // namespace

ImportProgress::ImportProgress(const ReadOptions& options)
    : indicator_(options.progressDescriptor >= 0 ? new TerminalProgress(options.progressDescriptor)
                                                 : nullptr),
      whole_(Message_ProgressIndicator::Start(indicator_), nullptr, 10) {}

Message_ProgressRange ImportProgress::Reading() {
  stage_.emplace(whole_.Next(6), "reading", 1);
  return stage_->Next();
}

Message_ProgressRange ImportProgress::Meshing() {
  stage_.reset();
  stage_.emplace(whole_.Next(4), "meshing", 1);
  return stage_->Next();
}

void RequireTessellation(const std::string& path, const ReadOptions& options) {
  if (!options.triangulate)
    throw std::runtime_error("\"" + path +
                             "\" holds solids, which are written only when they are tessellated");
}

void FillModel(const std::string& path, const CadParts& read, const ReadOptions& options,
               const Message_ProgressRange& meshing, ImportedModel& model) {
  const CadLeafParts& parts = read.parts;
  if (parts.leaves.empty())
    throw std::runtime_error("\"" + path + "\" has no surfaces to tessellate");
  try {
    const TessellationRequest request = RequestFor(options.tessellation, parts);
    const std::vector<MeshedProduct> meshed = MeshProducts(parts.products, request, meshing);
    Fill(path, parts, meshed, model);
    ImportedModel::Tessellation tessellated{0.0, request.tolerance};
    for (const MeshedProduct& product : meshed)
      tessellated.deviation = std::max(tessellated.deviation, product.deviation);
    model.tessellated = tessellated;
  } catch (const Standard_Failure& failure) {
    ThrowBadFormat(path, std::string("could not tessellate it: ") + failure.GetMessageString());
  }
  model.unitInMetres = read.positionsInMetres;
  model.scaledOnReading = true;
  model.declaredUnitInMetres = read.declaredInMetres;
}

}  // namespace Mivo::Translate
