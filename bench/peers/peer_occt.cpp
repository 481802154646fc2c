// SPDX-License-Identifier: MIT
// Open CASCADE: the strip becomes a Poly_Triangulation (1-based nodes and triangles) before
// timing; only RWStl::WriteBinary / WriteAscii is timed.
#include <OSD_Path.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>
#include <gp_Pnt.hxx>

#include "peer_harness.h"

namespace {

// Copies the strip into a Poly_Triangulation once and has the harness time RWStl writing it.
// Coordinates stay in double, and both nodes and corner indices are shifted by one during the
// copy. Since nothing refers back to the strip, main frees it before the first run, while the
// handle in main keeps the triangulation alive until peer_run returns.
Handle(Poly_Triangulation) ToTriangulation(const StripMesh& m) {
  Handle(Poly_Triangulation) tri =
      new Poly_Triangulation(static_cast<Standard_Integer>(m.vertices),
                             static_cast<Standard_Integer>(m.facets), Standard_False);
  for (long j = 0; j < m.vertices; ++j) {
    const double* p = m.xyz + 3 * j;
    tri->SetNode(static_cast<Standard_Integer>(j + 1), gp_Pnt(p[0], p[1], p[2]));
  }
  for (long k = 0; k < m.facets; ++k) {
    const uint32_t* t = m.tri + 3 * k;
    // Facet 0 with corners 0, 1, 2 becomes triangle 1 with nodes 1, 2, 3; shifting only the
    // position or only the corners would break the mesh.
    tri->SetTriangle(static_cast<Standard_Integer>(k + 1),
                     Poly_Triangle(static_cast<Standard_Integer>(t[0] + 1),
                                   static_cast<Standard_Integer>(t[1] + 1),
                                   static_cast<Standard_Integer>(t[2] + 1)));
  }
  return tri;
}

int WriteFile(void* ctx, const char* path, int ascii) {
  // The context is the address of main's handle, not of the triangulation, so it is cast back to a
  // handle pointer and used by reference.
  const Handle(Poly_Triangulation)& tri = *static_cast<Handle(Poly_Triangulation)*>(ctx);
  const OSD_Path file(path);
  const bool ok = ascii ? RWStl::WriteAscii(tri, file) : RWStl::WriteBinary(tri, file);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  PeerOptions opt;
  peer_parse_args(argc, argv, &opt);
  Handle(Poly_Triangulation) tri;
  {
    StripMesh mesh;
    strip_mesh_build(opt.facets, &mesh);
    tri = ToTriangulation(mesh);
    strip_mesh_free(&mesh);
  }
  return peer_run(&opt, "occt", WriteFile, &tri);
}
