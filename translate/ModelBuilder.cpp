/*
 * Turns the imported instances into host model objects that refer to each other by id. For each
 * instance, Builder collects the meshes that have polygons, gives them styles from the palette,
 * adds their geometry and then either adds a part at once or saves the geometry id for one common
 * part. Children are added before the object that lists them, and the file object comes last. The
 * counters behind the ids and the polygon totals live in the Builder, which serves a single build.
 */
#include "translate/ModelBuilder.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "translate/Errors.h"
#include "translate/Paths.h"

namespace Mivo::Translate {

namespace {

// One render style per colour, added to the model the first time a mesh needs it.
class Palette {
 public:
  explicit Palette(HostModel::Model& model) : model_(model) {}

  // The returned reference stays valid while the palette lives, because map entries do not move
  // when others are added. MeshesOf relies on this when it stores the address.
  const std::optional<UTF8String>& StyleFor(const std::optional<Rgba>& color) {
    if (!color) return none_;
    const Key key{color->r, color->g, color->b, color->a};
    auto found = styles_.find(key);
    if (found == styles_.end()) {
      // The number is taken before the insertion, so the first colour gets style-0, the second
      // style-1.
      found = styles_.emplace(key, UTF8String("style-" + std::to_string(styles_.size()))).first;
      model_.Add<HostModel::RenderStyle>(
          *found->second, Color::FromFractions(color->r, color->g, color->b, color->a));
    }
    return found->second;
  }

 private:
  using Key = std::tuple<float, float, float, float>;
  HostModel::Model& model_;
  std::map<Key, std::optional<UTF8String>> styles_;
  const std::optional<UTF8String> none_;
};

// Holds references to its arguments, so it must not outlive the call that made it.
class Builder {
 public:
  Builder(const ImportedModel& imported, const ModelingServiceSettings& services, double unitFactor,
          const std::string& inputPath, HostModel::Model& model)
      : imported_(imported),
        services_(services),
        inputPath_(inputPath),
        model_(model),
        palette_(model),
        flushTransforms_(services.FlushTransformSettings() &&
                         services.FlushTransformSettings()->FlushLeafGeometryTransform()),
        scale_(Transform::Scale(unitFactor)) {}

  ModelSummary Build() {
    const Mivo::FlattenSettings* flatten = services_.FlattenSettings();
    const bool mergeMeshes = flatten && flatten->FlattenGeometryContainer();
    // Unflattened assemblies would add assembly and instance objects above these parts, which
    // an STL consumer has no use for.
    const bool onePart = flatten && flatten->FlattenAssembly() &&
                         flatten->AssemblyFlatten() == FlattenSettings::IntoOnePart;
    std::vector<UTF8String> allGeometry;
    std::optional<UTF8String> firstStyle;
    for (const ImportedInstance& instance : imported_.instances) {
      const std::vector<StyledMesh> meshes = MeshesOf(instance);
      // An instance without polygons gets no part, and the code below may count on a first mesh.
      if (meshes.empty()) continue;
      // Without flushing, the instance's own transform is left out and the unit scale alone is
      // applied.
      const Transform toOutput = scale_ * (flushTransforms_ ? instance.toFile : Transform());
      const UTF8String id = AddGeometry(meshes, toOutput, mergeMeshes);
      if (onePart) {
        // The empty list marks the first geometry; firstStyle cannot, since having no style is a
        // valid result. The common part thus takes the first instance's style even when later ones
        // differ.
        if (allGeometry.empty()) firstStyle = *meshes.front().style;
        allGeometry.push_back(id);
      } else {
        AddPart(instance.name.empty() ? BaseName(inputPath_) : instance.name, {id},
                *meshes.front().style);
      }
    }
    // When no instance had polygons, no part is added and the file object below has no children.
    if (onePart && !allGeometry.empty()) AddPart(BaseName(inputPath_), allGeometry, firstStyle);
    HostModel::File& file = model_.Add<HostModel::File>(UTF8String("file"));
    for (const UTF8String& part : parts_) file.AddChild(part);
    return summary_;
  }

 private:
  // The result points into imported_.meshes and palette_, both of which outlive it. Throws when an
  // instance names a mesh index out of range.
  std::vector<StyledMesh> MeshesOf(const ImportedInstance& instance) {
    std::vector<StyledMesh> meshes;
    for (const std::uint32_t index : instance.meshes) {
      if (index >= imported_.meshes.size())
        ThrowBadFormat(inputPath_, "a part refers to a mesh that the model does not have");
      const ImportedMesh& mesh = imported_.meshes[index];
      // Skipped before the palette is asked, so a colour used by empty meshes alone adds no style
      // to the model.
      if (mesh.PolygonCount() == 0) continue;
      // The mesh's own colour wins over the instance's; with neither, the style is absent.
      meshes.push_back({&mesh, &palette_.StyleFor(mesh.color ? mesh.color : instance.color)});
    }
    return meshes;
  }

  // Every instance is a mesh of its own, so each carries its own transform. An instance's
  // meshes become one mesh, or a geometric set of them when containers are kept. Answers the id
  // that the part lists.
  UTF8String AddGeometry(const std::vector<StyledMesh>& meshes, const Transform& toOutput,
                         bool mergeMeshes) {
    // A single mesh needs no set around it even when containers are kept.
    if (mergeMeshes || meshes.size() == 1) return AddMesh(meshes, toOutput);
    const UTF8String id("set-" + std::to_string(setCount_++));
    std::vector<UTF8String> members;
    // Members go into the model before their set. With containers kept, two instances of two
    // meshes each give mesh-0 and mesh-1 in set-0, then mesh-2 and mesh-3 in set-1.
    for (const StyledMesh& mesh : meshes) members.push_back(AddMesh({mesh}, toOutput));
    HostModel::GeometricSet& set = model_.Add<HostModel::GeometricSet>(id);
    for (const UTF8String& member : members) set.AddChild(member);
    // The set takes its first member's style; the members carry their own as well.
    if (*meshes.front().style) set.SetRenderStyleIds(IdSet{**meshes.front().style});
    return id;
  }

  // Adds the polygons to the running summary. When the mesh cannot be filled, the throw ends the
  // whole build and leaves the model partly built.
  UTF8String AddMesh(const std::vector<StyledMesh>& meshes, const Transform& toOutput) {
    const UTF8String id("mesh-" + std::to_string(meshCount_++));
    HostModel::PolygonMesh& mesh = model_.Add<HostModel::PolygonMesh>(id);
    if (!FillMesh(mesh, meshes, toOutput, summary_.polygons))
      ThrowBadFormat(inputPath_, "a mesh's polygons refer to vertices that it does not have");
    return id;
  }

  void AddPart(const std::string& name, const std::vector<UTF8String>& children,
               const std::optional<UTF8String>& style) {
    // The number of parts so far serves as the id, so the id must be stored in parts_ before the
    // next part is made. Build later lists parts_ under the file in this same order.
    const UTF8String id("part-" + std::to_string(parts_.size()));
    HostModel::Part& part = model_.Add<HostModel::Part>(id, UTF16String(UTF8String(name)));
    for (const UTF8String& child : children) part.AddChild(child);
    if (style) part.SetRenderStyleIds(IdSet{*style});
    parts_.push_back(id);
  }

  const ImportedModel& imported_;
  const ModelingServiceSettings& services_;
  const std::string& inputPath_;
  HostModel::Model& model_;
  Palette palette_;
  const bool flushTransforms_;
  const Transform scale_;
  std::vector<UTF8String> parts_;
  std::size_t meshCount_ = 0, setCount_ = 0;
  ModelSummary summary_;
};

}  // namespace

ModelSummary BuildModel(const ImportedModel& imported, const ModelingServiceSettings& services,
                        double unitFactor, const std::string& inputPath, HostModel::Model& model) {
  return Builder(imported, services, unitFactor, inputPath, model).Build();
}

}  // namespace Mivo::Translate
