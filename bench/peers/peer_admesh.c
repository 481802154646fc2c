// SPDX-License-Identifier: MIT
/* admesh through its C library: the strip is copied into an in-memory stl_file (with facet
 * normals, which admesh keeps per facet) before timing; only stl_write_binary/ascii is timed. */
#include <admesh/stl.h>
#include <stdio.h>
#include <string.h>

#include "peer_harness.h"

static void fill_stl(const StripMesh* m, stl_file* stl) {
  memset(stl, 0, sizeof *stl);
  stl_initialize(stl);
  stl->stats.type = inmemory;
  stl->stats.number_of_facets = (int)m->facets;
  stl->stats.original_num_facets = (int)m->facets;
  stl_allocate(stl);
  for (long k = 0; k < m->facets; ++k) {
    stl_facet* f = stl->facet_start + k;
    float n[3];
    strip_facet_normal(m, k, n);
    f->normal.x = n[0];
    f->normal.y = n[1];
    f->normal.z = n[2];
    for (int c = 0; c < 3; ++c) {
      const double* p = m->xyz + 3 * (size_t)m->tri[3 * k + c];
      f->vertex[c].x = (float)p[0];
      f->vertex[c].y = (float)p[1];
      f->vertex[c].z = (float)p[2];
    }
    f->extra[0] = f->extra[1] = 0;
  }
}

static int write_file(void* ctx, const char* path, int ascii) {
  stl_file* stl = (stl_file*)ctx;
  if (ascii) {
    stl_write_ascii(stl, path, "admesh");
  } else {
    stl_write_binary(stl, path, "admesh");
  }
  return stl_get_error(stl);
}

int main(int argc, char** argv) {
  PeerOptions opt;
  peer_parse_args(argc, argv, &opt);
  stl_file stl;
  {
    StripMesh mesh;
    strip_mesh_build(opt.facets, &mesh);
    fill_stl(&mesh, &stl);
    /* admesh holds its own copy; the shared arrays are not part of its in-memory form. */
    strip_mesh_free(&mesh);
  }
  if (stl.facet_start == NULL) return 1;
  const int rc = peer_run(&opt, "admesh", write_file, &stl);
  stl_close(&stl);
  return rc;
}
