// SPDX-License-Identifier: MIT
// assimp: the strip becomes an aiScene (one mesh, one material, a root node) before timing; only
// Assimp::Exporter::Export with "stlb" / "stl" is timed, including the scene copy it makes.
#include <assimp/material.h>
#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <cstdio>
#include <memory>

#include "peer_harness.h"

namespace {

// Converts the shared triangle strip into an aiScene once, then lets the harness call WriteFile on
// that scene for every run. The strip's coordinates and indices are copied, so main frees the
// strip before timing starts and only the scene stays alive. Context passes one exporter and a
// borrowed scene pointer through the harness's void pointer, so the unique_ptr in main has to
// outlive peer_run.
std::unique_ptr<aiScene> ToScene(const StripMesh& m) {
  auto* mesh = new aiMesh();
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(m.vertices);
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  for (long j = 0; j < m.vertices; ++j) {
    const double* p = m.xyz + 3 * j;
    mesh->mVertices[j] = aiVector3D(static_cast<ai_real>(p[0]), static_cast<ai_real>(p[1]),
                                    static_cast<ai_real>(p[2]));
  }
  mesh->mNumFaces = static_cast<unsigned>(m.facets);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (long k = 0; k < m.facets; ++k) {
    aiFace& face = mesh->mFaces[k];
    face.mNumIndices = 3;
    // The scene's destructor deletes the vertex, face and index arrays along with the mesh,
    // material and node, so each of them has to come from new or new[].
    face.mIndices = new unsigned[3];
    for (int c = 0; c < 3; ++c) face.mIndices[c] = m.tri[3 * k + c];
  }
  mesh->mMaterialIndex = 0;

  auto scene = std::make_unique<aiScene>();
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1];
  scene->mMeshes[0] = mesh;
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1];
  scene->mMaterials[0] = new aiMaterial();
  scene->mRootNode = new aiNode();
  scene->mRootNode->mNumMeshes = 1;
  // A node refers to meshes by their index in mMeshes, so this single 0 is what attaches the strip
  // to the scene tree.
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  return scene;
}

struct Context {
  Assimp::Exporter exporter;
  const aiScene* scene;
};

int WriteFile(void* ctx, const char* path, int ascii) {
  auto* c = static_cast<Context*>(ctx);
  const aiReturn rc = c->exporter.Export(c->scene, ascii ? "stl" : "stlb", path);
  if (rc != aiReturn_SUCCESS) std::fprintf(stderr, "assimp: %s\n", c->exporter.GetErrorString());
  return rc == aiReturn_SUCCESS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  PeerOptions opt;
  peer_parse_args(argc, argv, &opt);
  std::unique_ptr<aiScene> scene;
  {
    StripMesh mesh;
    strip_mesh_build(opt.facets, &mesh);
    scene = ToScene(mesh);
    strip_mesh_free(&mesh);
  }
  Context ctx;
  ctx.scene = scene.get();
  return peer_run(&opt, "assimp", WriteFile, &ctx);
}
