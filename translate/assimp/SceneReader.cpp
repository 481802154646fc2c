// SPDX-License-Identifier: MIT
#include "translate/assimp/SceneReader.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>

#include <stdexcept>

#include "translate/assimp/SceneRepair.h"
#include "translate/model/Errors.h"

namespace Mivo::Translate {

namespace {

// One line, whatever the importer wrote.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace

const aiScene& ReadScene(Assimp::Importer& importer, const ModelFileSystem& files,
                         const std::string& path, bool triangulate,
                         std::vector<std::string>& warnings) {
  CheckReadable(path);
  // A model keeps the axes it was made in and its nodes' own names; assimp would turn Collada
  // models Y-up and name their nodes by id.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
  const aiScene* read = importer.ReadFile(path, 0);
  // Whatever the importer made of a model without the file it refers to, the model is refused;
  // the reference is named, and nothing of its content is read or quoted.
  if (!files.Refused().empty())
    throw std::runtime_error("\"" + path + "\" refers to a file outside its folder: \"" +
                             files.Refused() + "\" (--allow-outside-references reads it)");
  if (!read) ThrowBadFormat(path, OneLine(importer.GetErrorString()));
  // The importer owns the scene and lets it be changed before its post-processing.
  RepairScene(*const_cast<aiScene*>(read), warnings);
  // Without a mesh there is nothing to validate or triangulate, and the host says that there is
  // nothing to write; the validator would refuse the file, and the post-processing make up a
  // mesh of its own for a scene marked incomplete.
  if (read->mNumMeshes == 0 && read->mRootNode) return *read;
  // Validation turns what is left of a damaged scene into an error before anything walks it.
  const unsigned flags =
      aiProcess_ValidateDataStructure | (triangulate ? aiProcess_Triangulate : 0u);
  const aiScene* scene = importer.ApplyPostProcessing(flags);
  if (!scene) ThrowBadFormat(path, OneLine(importer.GetErrorString()));
  if (!scene->mRootNode) ThrowBadFormat(path, "the file holds no scene");
  return *scene;
}

}  // namespace Mivo::Translate
