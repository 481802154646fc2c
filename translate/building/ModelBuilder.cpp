// SPDX-License-Identifier: MIT
#include "translate/building/ModelBuilder.h"

#include <utility>
#include <vector>

#include "hostmodel/Interruption.h"
#include "translate/model/Errors.h"
#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

// Turns an imported model into host model objects. Build first resolves every instance to its
// meshes and fallback colours, then AddPart makes each part through AddGeometry and AddMesh, and a
// file object listing the parts comes last. Parents name their children by id, so children enter
// the model before them. The palette, the id counters and the summary are shared by all parts,
// which keeps ids unique and facet counts cumulative. Build gives its summary away, so a Builder
// serves for one call.
class Builder {
 public:
  // Keeps references to everything but fileToOutput, so the arguments must outlive the builder.
  // Without flush settings the instances' own transforms are not applied.
  Builder(const ImportedModel& imported, const ModelingServiceSettings& services,
          const Transform& fileToOutput, const std::string& inputPath, HostModel::Model& model)
      : imported_(imported),
        services_(services),
        inputPath_(inputPath),
        model_(model),
        palette_(model),
        flushTransforms_(services.FlushTransformSettings() &&
                         services.FlushTransformSettings()->FlushLeafGeometryTransform()),
        fileToOutput_(fileToOutput) {}

  ModelSummary Build() {
    const Mivo::FlattenSettings* flatten = services_.FlattenSettings();
    const bool mergeMeshes = flatten && flatten->FlattenGeometryContainer();
    // Unflattened assemblies would add assembly and instance objects above these parts, which
    // an STL consumer has no use for.
    const bool onePart = flatten && flatten->FlattenAssembly() &&
                         flatten->AssemblyFlatten() == FlattenSettings::IntoOnePart;
    // One entry per instance, empty ones included, so that an instance's index also finds its
    // meshes. Resolving them all first means that a bad mesh index throws before anything is added
    // to the model.
    std::vector<std::vector<PartMesh>> meshes;
    for (const ImportedInstance& instance : imported_.instances)
      meshes.push_back(MeshesOf(instance));
    if (onePart) {
      std::vector<std::size_t> all(imported_.instances.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      AddPart(BaseName(inputPath_), all, meshes, mergeMeshes);
    } else {
      for (std::size_t i = 0; i < imported_.instances.size(); ++i) {
        const std::string& name = imported_.instances[i].name;
        // Unnamed instances all get the file's base name as their part name; the part ids still
        // tell them apart.
        AddPart(name.empty() ? BaseName(inputPath_) : name, {i}, meshes, mergeMeshes);
      }
    }
    HostModel::File& file = model_.Add<HostModel::File>(UTF8String("file"));
    for (const UTF8String& part : parts_) file.AddChild(part);
    return std::move(summary_);
  }

 private:
  // The results point into imported_. A mesh's own colour wins over the instance's: in a red
  // instance a blue mesh stays blue and one without colour falls back to red.
  std::vector<PartMesh> MeshesOf(const ImportedInstance& instance) {
    const std::uint32_t instanceColor = palette_.IndexOf(instance.color);
    std::vector<PartMesh> meshes;
    for (const std::uint32_t index : instance.meshes) {
      if (index >= imported_.meshes.size())
        ThrowBadFormat(inputPath_, "a part refers to a mesh that the model does not have");
      const ImportedMesh& mesh = imported_.meshes[index];
      // Skipping empty meshes here lets AddPart recognise an instance without polygons by its
      // empty list.
      if (mesh.PolygonCount() == 0) continue;
      const std::uint32_t own = palette_.IndexOf(mesh.color);
      meshes.push_back({&mesh, own == Palette::kNone ? instanceColor : own});
    }
    return meshes;
  }

  // A part of the given instances, coloured as one; nothing for instances without polygons.
  void AddPart(const std::string& name, const std::vector<std::size_t>& instances,
               const std::vector<std::vector<PartMesh>>& meshes, bool mergeMeshes) {
    std::vector<PartMesh> all;
    for (const std::size_t i : instances) all.insert(all.end(), meshes[i].begin(), meshes[i].end());
    if (all.empty()) return;
    // Needs the meshes of the whole part, since one coloured facet anywhere decides whether the
    // uncoloured ones turn grey.
    const PartColors colors(palette_, all);
    std::vector<UTF8String> children;
    for (const std::size_t i : instances) {
      if (meshes[i].empty()) continue;
      HostModel::ThrowIfInterrupted();
      const ImportedInstance& instance = imported_.instances[i];
      const Transform toOutput = fileToOutput_ * (flushTransforms_ ? instance.toFile : Transform());
      // Must come before AddGeometry: AddMesh records its mesh and triangles in the last entry of
      // this list.
      summary_.instances.push_back({instance.name.empty() ? name : instance.name, {}});
      children.push_back(AddGeometry(meshes[i], colors, toOutput, mergeMeshes));
    }
    // Counts only the parts really added, so a part skipped as empty leaves no gap in the numbers.
    const UTF8String id("part-" + std::to_string(parts_.size()));
    HostModel::Part& part = model_.Add<HostModel::Part>(id, UTF16String(UTF8String(name)));
    for (const UTF8String& child : children) part.AddChild(child);
    // A part without colour names a style without one, so that its file does not carry the
    // header colour of the part written before it.
    part.SetRenderStyleIds(IdSet{colors.Majority() == Palette::kNone
                                     ? palette_.NoColorStyleId()
                                     : palette_.StyleId(colors.Majority())});
    parts_.push_back(id);
  }

  // Every instance is a mesh of its own, so each carries its own transform. An instance's
  // meshes become one mesh, or a geometric set of them when containers are kept. Answers the id
  // that the part lists.
  UTF8String AddGeometry(const std::vector<PartMesh>& meshes, const PartColors& colors,
                         const Transform& toOutput, bool mergeMeshes) {
    // Three meshes kept apart give set-0 listing mesh-0, mesh-1 and mesh-2; a single mesh needs no
    // set around it.
    if (mergeMeshes || meshes.size() == 1) return AddMesh(meshes, colors, toOutput);
    const UTF8String id("set-" + std::to_string(setCount_++));
    std::vector<UTF8String> members;
    for (const PartMesh& mesh : meshes) members.push_back(AddMesh({mesh}, colors, toOutput));
    HostModel::GeometricSet& set = model_.Add<HostModel::GeometricSet>(id);
    for (const UTF8String& member : members) set.AddChild(member);
    if (colors.Majority() != Palette::kNone)
      set.SetRenderStyleIds(IdSet{palette_.StyleId(colors.Majority())});
    return id;
  }

  UTF8String AddMesh(const std::vector<PartMesh>& meshes, const PartColors& colors,
                     const Transform& toOutput) {
    const UTF8String id("mesh-" + std::to_string(meshCount_++));
    HostModel::PolygonMesh& mesh = model_.Add<HostModel::PolygonMesh>(id);
    // The facet counts run over the whole model, so this mesh's share is a difference: 100 before
    // and 112 after adds 12 to the instance.
    const std::uint64_t before = summary_.facets.triangles;
    if (!FillMesh(mesh, meshes, colors, palette_, toOutput, summary_.facets))
      ThrowBadFormat(inputPath_, "a mesh's polygons refer to vertices that it does not have");
    summary_.instances.back().meshes.push_back(&mesh);
    summary_.instances.back().triangles += summary_.facets.triangles - before;
    return id;
  }

  const ImportedModel& imported_;
  const ModelingServiceSettings& services_;
  const std::string& inputPath_;
  HostModel::Model& model_;
  Palette palette_;
  const bool flushTransforms_;
  const Transform fileToOutput_;
  std::vector<UTF8String> parts_;
  std::size_t meshCount_ = 0, setCount_ = 0;
  ModelSummary summary_;
};

}  // namespace

// The summary points to meshes that the model owns, so it must not be used after the model is
// gone.
ModelSummary BuildModel(const ImportedModel& imported, const ModelingServiceSettings& services,
                        const Transform& fileToOutput, const std::string& inputPath,
                        HostModel::Model& model) {
  return Builder(imported, services, fileToOutput, inputPath, model).Build();
}

std::uint64_t HostModelBytes(const ImportedModel& imported) {
  // Per vertex three doubles; per polygon its record, its style slot and its corners.
  std::uint64_t bytes = 0;
  // A mesh used by two instances counts twice. Bad indexes are passed over here; BuildModel is
  // what reports them.
  for (const ImportedInstance& instance : imported.instances)
    for (const std::uint32_t index : instance.meshes)
      if (index < imported.meshes.size()) {
        const ImportedMesh& mesh = imported.meshes[index];
        // A cube of 8 vertices and 6 four-cornered polygons takes 192 + 168 + 96 = 456 bytes. The
        // 64-bit factors keep large meshes from overflowing.
        bytes += 24 * std::uint64_t{mesh.VertexCount()} + 28 * std::uint64_t{mesh.PolygonCount()} +
                 4 * std::uint64_t{mesh.corners.size()};
      }
  return bytes;
}

}  // namespace Mivo::Translate
