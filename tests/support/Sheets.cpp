// SPDX-License-Identifier: MIT
#include "support/Sheets.h"

#include "hostmodel/Containers.h"
#include "support/TestFiles.h"

namespace Mivo::Test {

void AddSheet(HostModel::PolygonMesh& mesh, int n) {
  for (int i = 0; i < n; ++i) {
    // The declarators run left to right, so the vertices are numbered in the order a, b, c.
    // Triangle 2 has the corners (2,0,0), (3,0,0) and (2,1,0.5).
    const auto a = mesh.AddVertex(i, 0, 0), b = mesh.AddVertex(i + 1, 0, 0),
               c = mesh.AddVertex(i, 1, 0.5);
    mesh.AddPolygon({a, b, c});
  }
}

void Export(STLConsumerImpl& impl, const std::vector<IPolygonMesh*>& meshes) {
  HostModel::Part part(UTF8String("part"), UTF16String(u"Part"));
  for (IPolygonMesh* mesh : meshes) part.AddChild(mesh->ObjectId());
  impl.BeginProcess();
  // EndProcess is called on both ways out, and the rethrow lets a test still see the error that a
  // mesh raised.
  try {
    for (IPolygonMesh* mesh : meshes) impl.Consume(mesh);
    impl.Consume(&part);
  } catch (...) {
    impl.EndProcess();
    throw;
  }
  impl.EndProcess();
}

std::string Reference(bool binary, int n) {
  TempDir dir;
  STLConsumerOptions options;
  options.SetWantBinary(binary);
  STLConsumerImpl impl(UTF16String(UTF8String(dir / "reference.stl")), &options);
  HostModel::PolygonMesh mesh(UTF8String("mesh"));
  AddSheet(mesh, n);
  Export(impl, {&mesh});
  // The result is built before the locals are destroyed, so the directory still exists while its
  // file is read.
  return ReadFile(dir / "reference.stl");
}

}  // namespace Mivo::Test
