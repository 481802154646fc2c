// SPDX-License-Identifier: MIT
/* Shared pieces of the C and C++ peer programs: the strip workload, the command line and the
 * timing loop, so that every compiled peer measures exactly the same thing. */
#ifndef MIVO_BENCH_PEERS_PEER_HARNESS_H_
#define MIVO_BENCH_PEERS_PEER_HARNESS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The benchmark mesh: a triangle strip of `facets` triangles over facets + 2 vertices. */
typedef struct {
  long facets;
  long vertices;
  double* xyz;   /* 3 * vertices */
  uint32_t* tri; /* 3 * facets, 0-based */
} StripMesh;

typedef struct {
  long facets;
  int ascii; /* 0 binary, 1 ASCII */
  int runs;
  const char* dir;
} PeerOptions;

/* Writes the file at `path` in the format chosen by `ascii`; returns 0 on success. */
typedef int (*PeerWriteFn)(void* ctx, const char* path, int ascii);

/* Parses --facets N --format binary|ascii [--runs R] [--dir DIR]; exits with usage on error. */
void peer_parse_args(int argc, char** argv, PeerOptions* opt);

/* Fills `mesh`; exits on allocation failure. */
void strip_mesh_build(long facets, StripMesh* mesh);
void strip_mesh_free(StripMesh* mesh);

/* Unit normal of facet k, computed in double and rounded to float as STL stores it. */
void strip_facet_normal(const StripMesh* mesh, long k, float n[3]);

typedef struct {
  double median_s;
  double min_s;
  double max_s;
} PeerTimes;

/* Times one warm-up and `runs` writes of `path`, removing the file before each write (untimed)
 * and keeping the last one. Returns 0 on success. */
int peer_time_writes(const char* path, int runs, int ascii, PeerWriteFn write, void* ctx,
                     PeerTimes* out);

/* Times one warm-up and opt->runs writes of DIR/<name>.<format>.stl, removing the file before
 * each write (untimed), keeps the last file and prints the result line. Returns the exit code. */
int peer_run(const PeerOptions* opt, const char* name, PeerWriteFn write, void* ctx);

#ifdef __cplusplus
}
#endif

#endif /* MIVO_BENCH_PEERS_PEER_HARNESS_H_ */
