// SPDX-License-Identifier: MIT
#include "translate/assimp/SceneRepair.h"

#include <cstring>
#include <vector>

namespace Mivo::Translate {

namespace {

// The text of a name as the file gave it, up to its stated length, for a message.
std::string NameText(const aiString& name) {
  const std::size_t length = std::min<std::size_t>(name.length, MAXLEN - 1);
  return std::string(name.data, length);
}

bool IsValidName(const aiString& name) {
  return name.length < MAXLEN && ::strnlen(name.data, MAXLEN) == name.length;
}

// Names of elements that were left out or changed for one reason, listed in one warning.
class Findings {
 public:
  explicit Findings(std::string kind) : kind_(std::move(kind)) {}
  void Add(std::string name) { names_.push_back(std::move(name)); }
  // "meshes "a", "b", "c" and 3 more have no vertices or faces: left out", in the words for one
  // or for more.
  void Report(const std::string& one, const std::string& more,
              std::vector<std::string>& warnings) const {
    if (names_.empty()) return;
    constexpr std::size_t kNamed = 3;
    std::string text = kind_ + (names_.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < names_.size() && i < kNamed; ++i)
      text += (i ? ", " : " ") + names_[i];
    if (names_.size() > kNamed) text += " and " + std::to_string(names_.size() - kNamed) + " more";
    warnings.push_back(text + " " + (names_.size() == 1 ? one : more));
  }

 private:
  std::string kind_;
  std::vector<std::string> names_;
};

std::string Described(const aiString& name, unsigned index) {
  if (name.length == 0) return std::to_string(index) + " (unnamed)";
  return "\"" + NameText(name) + "\"";
}

// Every node of the tree below root, root first; each node's children are listed only after
// visit has seen it, so that visit may change them.
template <class Visit>
void ForEachNode(aiNode* root, Visit&& visit) {
  std::vector<aiNode*> pending{root};
  while (!pending.empty()) {
    aiNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    visit(*node);
    for (unsigned c = 0; c < node->mNumChildren && node->mChildren; ++c)
      pending.push_back(node->mChildren[c]);
  }
}

void DropEmptyMeshes(aiScene& scene, std::vector<std::string>& warnings) {
  if (!scene.mMeshes) return;
  std::vector<unsigned> newIndex(scene.mNumMeshes);
  Findings empty("mesh");
  unsigned kept = 0;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    aiMesh* mesh = scene.mMeshes[i];
    if (mesh && mesh->mNumVertices && mesh->mVertices && mesh->mNumFaces && mesh->mFaces) {
      newIndex[i] = kept;
      scene.mMeshes[kept++] = mesh;
      continue;
    }
    newIndex[i] = ~0u;
    if (mesh) empty.Add(Described(mesh->mName, i));
    delete mesh;
  }
  if (kept == scene.mNumMeshes) return;
  if (kept == 0) {
    delete[] scene.mMeshes;
    scene.mMeshes = nullptr;
  }
  empty.Report("has no vertices or faces: left out", "have no vertices or faces: left out",
               warnings);
  scene.mNumMeshes = kept;
  // Every node lists what is left of its meshes; an index out of range stays for the validator.
  ForEachNode(scene.mRootNode, [&](aiNode& node) {
    unsigned listed = 0;
    for (unsigned k = 0; k < node.mNumMeshes && node.mMeshes; ++k) {
      const unsigned index = node.mMeshes[k];
      if (index >= newIndex.size())
        node.mMeshes[listed++] = index;
      else if (newIndex[index] != ~0u)
        node.mMeshes[listed++] = newIndex[index];
    }
    node.mNumMeshes = listed;
  });
}

void ClearInvalidName(aiString& name, Findings& findings) {
  if (IsValidName(name)) return;
  findings.Add("\"" + NameText(name) + "\"");
  name.Clear();
}

void ClearInvalidNames(aiScene& scene, std::vector<std::string>& warnings) {
  Findings nodes("node"), meshes("mesh");
  ForEachNode(scene.mRootNode, [&](aiNode& node) { ClearInvalidName(node.mName, nodes); });
  for (unsigned i = 0; i < scene.mNumMeshes && scene.mMeshes; ++i)
    if (scene.mMeshes[i]) ClearInvalidName(scene.mMeshes[i]->mName, meshes);
  const std::string one = "has an invalid name (a NUL character, or too long): taken as unnamed";
  const std::string more = "have invalid names (a NUL character, or too long): taken as unnamed";
  nodes.Report(one, more, warnings);
  meshes.Report(one, more, warnings);
}

// A child that is no node at all is no longer listed.
void DropMissingChildren(aiScene& scene) {
  ForEachNode(scene.mRootNode, [](aiNode& node) {
    if (!node.mChildren) return;
    unsigned listed = 0;
    for (unsigned c = 0; c < node.mNumChildren; ++c)
      if (aiNode* child = node.mChildren[c]) node.mChildren[listed++] = child;
    node.mNumChildren = listed;
  });
}

template <class T>
void DeleteAll(T**& elements, unsigned& count) {
  for (unsigned i = 0; i < count && elements; ++i) delete elements[i];
  delete[] elements;
  elements = nullptr;
  count = 0;
}

// What STL cannot hold goes before validation, so that its flaws (two lights of one name, a
// bone's weights) cost nothing: lights, cameras, animations, and the meshes' bones and morph
// targets, which move the vertices away from the shape the file gives them.
void DropWhatStlCannotHold(aiScene& scene) {
  DeleteAll(scene.mLights, scene.mNumLights);
  DeleteAll(scene.mCameras, scene.mNumCameras);
  DeleteAll(scene.mAnimations, scene.mNumAnimations);
  for (unsigned i = 0; i < scene.mNumMeshes && scene.mMeshes; ++i)
    if (aiMesh* mesh = scene.mMeshes[i]) {
      DeleteAll(mesh->mBones, mesh->mNumBones);
      DeleteAll(mesh->mAnimMeshes, mesh->mNumAnimMeshes);
    }
}

}  // namespace

void RepairScene(aiScene& scene, std::vector<std::string>& warnings) {
  DropWhatStlCannotHold(scene);
  DropMissingChildren(scene);
  ClearInvalidNames(scene, warnings);
  DropEmptyMeshes(scene, warnings);
}

}  // namespace Mivo::Translate
