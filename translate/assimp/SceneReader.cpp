// SPDX-License-Identifier: MIT
#include "translate/assimp/SceneReader.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>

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

const aiScene& ReadScene(Assimp::Importer& importer, const std::string& path, bool triangulate) {
  CheckReadable(path);
  // A model keeps the axes it was made in and its nodes' own names; assimp would turn Collada
  // models Y-up and name their nodes by id.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
  // Validation turns a damaged scene into an error before anything walks it.
  const unsigned flags =
      aiProcess_ValidateDataStructure | (triangulate ? aiProcess_Triangulate : 0u);
  const aiScene* scene = importer.ReadFile(path, flags);
  if (!scene) ThrowBadFormat(path, OneLine(importer.GetErrorString()));
  if (!scene->mRootNode) ThrowBadFormat(path, "the file holds no scene");
  return *scene;
}

}  // namespace Mivo::Translate
