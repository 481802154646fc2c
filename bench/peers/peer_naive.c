// SPDX-License-Identifier: MIT
/* Reference baselines: the plain writers anyone would type first. Binary issues one fwrite per
 * 4-byte value; ASCII issues one fprintf per line with %e. Both read the shared strip arrays. */
#include <stdio.h>
#include <string.h>

#include "peer_harness.h"

// Writes the strip as STL straight from its arrays through stdio, with no conversion step before
// timing. The harness calls write_file with the mesh as context, and that opens the path, picks
// the binary or ASCII writer and closes the file. The writers do not look at single write results;
// write_file collects failures from the stream at the end. Binary values go out in the machine's
// own byte order.
static void put_f32(float value, FILE* f) {
  fwrite(&value, sizeof value, 1, f);
}

static int write_binary(const StripMesh* m, FILE* f) {
  char header[80];
  // All 80 bytes are written, so the part behind the short text has to be zeroed first.
  memset(header, 0, sizeof header);
  strcpy(header, "naive baseline");
  fwrite(header, 1, sizeof header, f);
  const uint32_t count = (uint32_t)m->facets;
  fwrite(&count, sizeof count, 1, f);
  for (long k = 0; k < m->facets; ++k) {
    float n[3];
    strip_facet_normal(m, k, n);
    for (int i = 0; i < 3; ++i) put_f32(n[i], f);
    for (int c = 0; c < 3; ++c) {
      const double* p = m->xyz + 3 * (size_t)m->tri[3 * k + c];
      for (int i = 0; i < 3; ++i) put_f32((float)p[i], f);
    }
    // Closes the facet's record: 12 bytes of normal, 36 of corners and these 2 make 50, so two
    // facets give a file of 84 + 100 = 184 bytes.
    const uint16_t attribute = 0;
    fwrite(&attribute, sizeof attribute, 1, f);
  }
  return 0;
}

static int write_ascii(const StripMesh* m, FILE* f) {
  fprintf(f, "solid naive\n");
  for (long k = 0; k < m->facets; ++k) {
    float n[3];
    strip_facet_normal(m, k, n);
    fprintf(f, "  facet normal %e %e %e\n", n[0], n[1], n[2]);
    fprintf(f, "    outer loop\n");
    for (int c = 0; c < 3; ++c) {
      const double* p = m->xyz + 3 * (size_t)m->tri[3 * k + c];
      fprintf(f, "      vertex %e %e %e\n", (float)p[0], (float)p[1], (float)p[2]);
    }
    fprintf(f, "    endloop\n");
    fprintf(f, "  endfacet\n");
  }
  fprintf(f, "endsolid naive\n");
  return 0;
}

static int write_file(void* ctx, const char* path, int ascii) {
  FILE* f = fopen(path, ascii ? "w" : "wb");
  if (f == NULL) return 1;
  const StripMesh* m = (const StripMesh*)ctx;
  int rc = ascii ? write_ascii(m, f) : write_binary(m, f);
  if (ferror(f)) rc = 1;
  // fclose flushes what is still buffered, so a full disk may show up only here; its failure
  // outweighs an rc of 0.
  return fclose(f) != 0 ? 1 : rc;
}

int main(int argc, char** argv) {
  PeerOptions opt;
  peer_parse_args(argc, argv, &opt);
  StripMesh mesh;
  strip_mesh_build(opt.facets, &mesh);
  const int rc = peer_run(&opt, "naive", write_file, &mesh);
  strip_mesh_free(&mesh);
  return rc;
}
