// SPDX-License-Identifier: MIT
#include "translate/assimp/AssimpReader.h"

#include <utility>
#include <vector>

#include "translate/assimp/MappedFile.h"
#include "translate/assimp/MaterialColors.h"
#include "translate/assimp/MeshConversion.h"
#include "translate/assimp/ModelFileSystem.h"
#include "translate/assimp/PartNames.h"
#include "translate/assimp/SceneReader.h"
#include "translate/assimp/SceneUnits.h"
#include "translate/assimp/Truncation.h"
#include "translate/model/Errors.h"

namespace Mivo::Translate {

namespace {

// Walks the node tree once and fills the model with instances and the meshes they share. It holds
// references to the scene, the path and the model, so all three must outlive it.
class SceneConversion {
 public:
  SceneConversion(const aiScene& scene, const std::string& path, const Transform& toFile,
                  ImportedModel& model)
      : scene_(scene),
        path_(path),
        toFile_(toFile),
        model_(model),
        meshOf_(scene.mNumMeshes, kNotConverted) {}

  // Depth first, parents before children, without recursion: hierarchies may be deep.
  void Run() {
    std::vector<std::pair<const aiNode*, Transform>> pending{{scene_.mRootNode, toFile_}};
    while (!pending.empty()) {
      // The entry is copied, not referred to: pop_back and the later emplace_back would leave a
      // reference into the vector dangling.
      const auto [node, parentToFile] = pending.back();
      pending.pop_back();
      // The parent stands on the left, so a point passes through the node's own transform first,
      // then its ancestors', and toFile_ last.
      const Transform toFile = parentToFile * FromAssimp(node->mTransformation);
      AddNode(*node, toFile);
      // Pushed last to first, so that the stack gives the children back in the order the node
      // lists them.
      for (unsigned i = node->mNumChildren; i-- > 0;)
        if (node->mChildren[i]) pending.emplace_back(node->mChildren[i], toFile);
    }
  }

 private:
  static constexpr std::uint32_t kNotConverted = ~std::uint32_t{0};
  // The two highest values are marks, not indices into model_.meshes; an instance must never be
  // given one of them.
  static constexpr std::uint32_t kNothingToConvert = kNotConverted - 1;

  void AddNode(const aiNode& node, const Transform& toFile) {
    ImportedInstance instance{{}, toFile, {}, std::nullopt};
    const aiMesh* first = nullptr;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned index = node.mMeshes[i];
      if (index >= scene_.mNumMeshes || !scene_.mMeshes[index])
        ThrowBadFormat(path_, "a node refers to a mesh that the file does not have");
      const aiMesh& mesh = *scene_.mMeshes[index];
      if (PolygonCount(mesh) == 0) {  // points or lines only: said in the summary
        // Counted only on the first meeting, so a mesh that three nodes list adds its points and
        // lines once. Meshes with polygons are counted in ConvertMesh instead.
        if (meshOf_[index] == kNotConverted) CountPointsAndLines(mesh, model_.notes);
        meshOf_[index] = kNothingToConvert;
        continue;
      }
      if (!first) first = &mesh;
      instance.meshes.push_back(Converted(index));
    }
    // A node that only groups others makes no instance, yet its transform still reaches its
    // children, because Run passes it on.
    if (instance.meshes.empty()) return;
    instance.name = PartName(node, *first);
    model_.instances.push_back(std::move(instance));
  }

  // A mesh that several nodes list is converted once.
  std::uint32_t Converted(unsigned index) {
    if (meshOf_[index] != kNotConverted) return meshOf_[index];
    const aiMesh& mesh = *scene_.mMeshes[index];
    std::optional<Rgba> color;
    if (mesh.mMaterialIndex < scene_.mNumMaterials && scene_.mMaterials[mesh.mMaterialIndex])
      color = MaterialColor(*scene_.mMaterials[mesh.mMaterialIndex]);
    ImportedMesh converted;
    // The mesh is built in a local and joins the model only when every index has held.
    if (!ConvertMesh(mesh, color, model_, converted))
      ThrowBadFormat(path_, "a face refers to a vertex that its mesh does not have");
    model_.meshes.push_back(std::move(converted));
    // Taken after the push: the first mesh converted gets 0, whatever its index in the scene.
    return meshOf_[index] = static_cast<std::uint32_t>(model_.meshes.size() - 1);
  }

  const aiScene& scene_;
  const std::string& path_;
  const Transform toFile_;  // from the importer's coordinates to the file's
  ImportedModel& model_;
  std::vector<std::uint32_t> meshOf_;  // model mesh of each scene mesh
};

}  // namespace

bool AssimpReader::Reads(const std::string&) const {
  return true;
}

void AssimpReader::Read(const std::string& path, const ReadOptions& options,
                        ImportedModel& model) const {
  CheckNotCutShort(path);
  Assimp::Importer importer;
  // The importer takes the file system and frees it.
  auto* files = new ModelFileSystem(path, options.allowOutsideReferences);
  // The pointer stays usable below because the importer, which now owns the object, lives to the
  // end of this function.
  importer.SetIOHandler(files);
  const std::optional<std::size_t> wholeLines = WholeLinesBeforeACut(path);
  model.notes.cutShort = wholeLines.has_value();
  // Declared outside the if, since the importer reads the mapped bytes later, in ReadScene, and
  // the mapping must last until then.
  std::optional<MappedFile> cut;
  if (wholeLines) {  // read up to the end of its last whole line
    cut.emplace(path);
    files->ReadModelAs(cut->begin(), *wholeLines);
  }
  const aiScene& scene =
      ReadScene(importer, *files, path, options.triangulate, model.notes.warnings);
  const Transform toFile = SetDeclaredUnitAndAxis(scene, path, model);
  // The conversion has to finish here: the scene goes when the importer is destroyed.
  SceneConversion(scene, path, toFile, model).Run();
}

}  // namespace Mivo::Translate
