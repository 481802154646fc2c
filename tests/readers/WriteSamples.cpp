// SPDX-License-Identifier: MIT
// Writes the files that the reader tests decode with readers we did not write: a closed box
// with coloured sides and an uncoloured pyramid, as binary and as ASCII STL, through the shipped
// plug-in library.
//   mivo-stl-samples DIR   ->  DIR/box.stl (binary), DIR/box-ascii.stl

#include <cstdio>
#include <string>

#include "consumer/STLConsumer.h"
#include "hostmodel/Model.h"

namespace {

using namespace Mivo;
using HostModel::Model;

// A box from (0,0,0) to (1,2,3), corners wound counter-clockwise seen from outside, so that its
// signed volume is +6. Sides in order -x, +x, -y, +y, -z, +z, two triangles each.
void AddBox(HostModel::PolygonMesh& mesh) {
  for (int i = 0; i < 8; ++i) mesh.AddVertex(i & 1 ? 1 : 0, i & 2 ? 2 : 0, i & 4 ? 3 : 0);
  const std::uint32_t sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& s : sides) {
    mesh.AddPolygon({s[0], s[1], s[2]});
    mesh.AddPolygon({s[0], s[2], s[3]});
  }
}

void AddPyramid(HostModel::PolygonMesh& mesh) {
  mesh.AddVertex(5, 0, 0);
  mesh.AddVertex(6, 0, 0);
  mesh.AddVertex(5, 1, 0);
  mesh.AddVertex(5, 0, 1);
  mesh.AddPolygon({0, 2, 1});
  mesh.AddPolygon({0, 1, 3});
  mesh.AddPolygon({0, 3, 2});
  mesh.AddPolygon({1, 2, 3});
}

Model Sample() {
  Model model;
  model.Add<HostModel::RenderStyle>(UTF8String("grey"), Color(128, 128, 128, 200));
  model.Add<HostModel::RenderStyle>(UTF8String("green"), Color(0, 255, 0));
  model.Add<HostModel::RenderStyle>(UTF8String("red"), Color(255, 0, 0));
  model.Add<HostModel::RenderStyle>(UTF8String("blue"), Color(0, 0, 255));
  auto& box = model.Add<HostModel::PolygonMesh>(UTF8String("box"));
  AddBox(box);
  box.SetRenderStyleIds(IdSet{UTF8String("green")});
  const auto red = box.AddPolygonStyleSet(IdSet{UTF8String("red")});
  const auto blue = box.AddPolygonStyleSet(IdSet{UTF8String("blue")});
  box.SetPolygonStyle(0, blue);  // -x side
  box.SetPolygonStyle(1, blue);
  box.SetPolygonStyle(2, red);  // +x side
  box.SetPolygonStyle(3, red);
  AddPyramid(model.Add<HostModel::PolygonMesh>(UTF8String("pyramid")));
  auto& part = model.Add<HostModel::Part>(UTF8String("part"), UTF16String(UTF8String("Sample")));
  part.AddChild(UTF8String("box"));
  part.AddChild(UTF8String("pyramid"));
  part.SetRenderStyleIds(IdSet{UTF8String("grey")});
  model.Add<HostModel::File>(UTF8String("file")).AddChild(UTF8String("part"));
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mivo-stl-samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const Model model = Sample();
    for (const bool binary : {true, false}) {
      STLConsumerOptions options;
      options.SetWantBinary(binary);
      const std::string path = dir + (binary ? "/box.stl" : "/box-ascii.stl");
      STLConsumer consumer(UTF16String(UTF8String(path)), &options);
      model.Translate(consumer);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mivo-stl-samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
