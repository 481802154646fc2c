#include "translate/ModelBuilder.h"

#include <utility>
#include <vector>

#include "translate/Errors.h"
#include "translate/PartNames.h"
#include "translate/RenderStyles.h"

namespace Mivo::Translate {

namespace {

// A node that holds polygons, with the transform from its coordinates to the output's.
struct GeometryNode {
  const aiNode* node;
  Transform toOutput;
  std::vector<StyledMesh> meshes;  // those with polygons, in the node's order
};

class Builder {
 public:
  Builder(const aiScene& scene, const ModelingServiceSettings& services, double unitFactor,
          const std::string& inputPath, HostModel::Model& model)
      : scene_(scene),
        services_(services),
        inputPath_(inputPath),
        model_(model),
        styles_(scene, model),
        flushTransforms_(services.FlushTransformSettings() &&
                         services.FlushTransformSettings()->FlushLeafGeometryTransform()),
        scale_(Transform::Scale(unitFactor)) {}

  ModelSummary Build() {
    Collect();
    const Mivo::FlattenSettings* flatten = services_.FlattenSettings();
    const bool mergeMeshes = flatten && flatten->FlattenGeometryContainer();
    // Unflattened assemblies would add assembly and instance objects above these parts, which
    // an STL consumer has no use for.
    const bool onePart = flatten && flatten->FlattenAssembly() &&
                         flatten->AssemblyFlatten() == FlattenSettings::IntoOnePart;
    std::vector<UTF8String> allGeometry;
    for (const GeometryNode& node : nodes_) {
      const UTF8String id = AddGeometry(node, mergeMeshes);
      if (onePart) {
        allGeometry.push_back(id);
      } else {
        AddPart(PartName(*node.node, *node.meshes.front().mesh, BaseName(inputPath_)), {id},
                *node.meshes.front().style);
      }
    }
    if (onePart && !nodes_.empty())
      AddPart(BaseName(inputPath_), allGeometry, *nodes_.front().meshes.front().style);
    HostModel::File& file = model_.Add<HostModel::File>(UTF8String("file"));
    for (const UTF8String& part : parts_) file.AddChild(part);
    return summary_;
  }

 private:
  // Depth first, parents before children, without recursion: hierarchies may be deep.
  void Collect() {
    std::vector<std::pair<const aiNode*, Transform>> pending{{scene_.mRootNode, Transform()}};
    while (!pending.empty()) {
      const auto [node, parentToModel] = pending.back();
      pending.pop_back();
      const Transform toModel = parentToModel * Transform::FromAssimp(node->mTransformation);
      AddNode(*node, toModel);
      for (unsigned i = node->mNumChildren; i-- > 0;)
        if (node->mChildren[i]) pending.emplace_back(node->mChildren[i], toModel);
    }
  }

  void AddNode(const aiNode& node, const Transform& toModel) {
    GeometryNode geometry{&node, scale_ * (flushTransforms_ ? toModel : Transform()), {}};
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned index = node.mMeshes[i];
      if (index >= scene_.mNumMeshes || !scene_.mMeshes[index])
        ThrowBadFormat(inputPath_, "a node refers to a mesh that the file does not have");
      const aiMesh* mesh = scene_.mMeshes[index];
      if (PolygonCount(*mesh) > 0)
        geometry.meshes.push_back({mesh, &styles_.ForMaterial(mesh->mMaterialIndex)});
    }
    if (!geometry.meshes.empty()) nodes_.push_back(std::move(geometry));
  }

  // Every instance is a mesh of its own, so each carries its own transform. A node's meshes
  // become one mesh, or a geometric set of them when containers are kept. Answers the id that
  // the part lists.
  UTF8String AddGeometry(const GeometryNode& node, bool mergeMeshes) {
    if (mergeMeshes || node.meshes.size() == 1) return AddMesh(node.meshes, node.toOutput);
    const UTF8String id("set-" + std::to_string(setCount_++));
    std::vector<UTF8String> members;
    for (const StyledMesh& mesh : node.meshes) members.push_back(AddMesh({mesh}, node.toOutput));
    HostModel::GeometricSet& set = model_.Add<HostModel::GeometricSet>(id);
    for (const UTF8String& member : members) set.AddChild(member);
    if (*node.meshes.front().style) set.SetRenderStyleIds(IdSet{**node.meshes.front().style});
    return id;
  }

  UTF8String AddMesh(const std::vector<StyledMesh>& meshes, const Transform& toOutput) {
    const UTF8String id("mesh-" + std::to_string(meshCount_++));
    HostModel::PolygonMesh& mesh = model_.Add<HostModel::PolygonMesh>(id);
    if (!FillMesh(mesh, meshes, toOutput, summary_.polygons))
      ThrowBadFormat(inputPath_, "a face refers to a vertex that its mesh does not have");
    return id;
  }

  void AddPart(const std::string& name, const std::vector<UTF8String>& children,
               const std::optional<UTF8String>& style) {
    const UTF8String id("part-" + std::to_string(parts_.size()));
    HostModel::Part& part = model_.Add<HostModel::Part>(id, UTF16String(UTF8String(name)));
    for (const UTF8String& child : children) part.AddChild(child);
    if (style) part.SetRenderStyleIds(IdSet{*style});
    parts_.push_back(id);
  }

  const aiScene& scene_;
  const ModelingServiceSettings& services_;
  const std::string& inputPath_;
  HostModel::Model& model_;
  RenderStyles styles_;
  const bool flushTransforms_;
  const Transform scale_;
  std::vector<GeometryNode> nodes_;
  std::vector<UTF8String> parts_;
  std::size_t meshCount_ = 0, setCount_ = 0;
  ModelSummary summary_;
};

}  // namespace

ModelSummary BuildModel(const aiScene& scene, const ModelingServiceSettings& services,
                        double unitFactor, const std::string& inputPath, HostModel::Model& model) {
  return Builder(scene, services, unitFactor, inputPath, model).Build();
}

}  // namespace Mivo::Translate
