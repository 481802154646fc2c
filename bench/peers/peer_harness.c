// SPDX-License-Identifier: MIT
#include "peer_harness.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Builds the strip workload, reads the command line and times a writer passed in as a callback. A
// peer program first calls peer_parse_args, then strip_mesh_build, converts the mesh if its
// library needs that, and ends in peer_run. That function forms the output path and leaves the
// loop to peer_time_writes, which hands back median, minimum and maximum. Progress and errors go
// to stderr, so stdout carries just the result line.
static void usage(const char* prog) {
  fprintf(stderr, "usage: %s --facets N --format binary|ascii [--runs R] [--dir DIR]\n", prog);
  exit(2);
}

void peer_parse_args(int argc, char** argv, PeerOptions* opt) {
  opt->facets = 0;
  // -1 marks a format that was not given; the check after the loop rejects it, which makes
  // --format mandatory.
  opt->ascii = -1;
  opt->runs = 5;
  opt->dir = "/tmp";
  for (int i = 1; i < argc; ++i) {
    // Options come in key and value pairs, so a key left without a value ends in the usage
    // message, as does a lone --help.
    if (i + 1 >= argc) usage(argv[0]);
    const char* key = argv[i];
    const char* value = argv[++i];
    if (strcmp(key, "--facets") == 0) {
      opt->facets = strtol(value, NULL, 10);
    } else if (strcmp(key, "--format") == 0) {
      if (strcmp(value, "binary") == 0) {
        opt->ascii = 0;
      } else if (strcmp(value, "ascii") == 0) {
        opt->ascii = 1;
      } else {
        usage(argv[0]);
      }
    } else if (strcmp(key, "--runs") == 0) {
      opt->runs = atoi(value);
    } else if (strcmp(key, "--dir") == 0) {
      opt->dir = value;
    } else {
      usage(argv[0]);
    }
  }
  // strtol and atoi give 0 for text that is not a number, so such values are turned away here
  // together with zero and negative ones.
  if (opt->facets <= 0 || opt->ascii < 0 || opt->runs <= 0) usage(argv[0]);
}

void strip_mesh_build(long facets, StripMesh* mesh) {
  mesh->facets = facets;
  // Facet k uses vertices k, k + 1 and k + 2, so the last facet, facets - 1, reaches vertex facets
  // + 1.
  mesh->vertices = facets + 2;
  mesh->xyz = (double*)malloc(sizeof(double) * 3 * (size_t)mesh->vertices);
  mesh->tri = (uint32_t*)malloc(sizeof(uint32_t) * 3 * (size_t)facets);
  if (mesh->xyz == NULL || mesh->tri == NULL) {
    fprintf(stderr, "out of memory building %ld facets\n", facets);
    exit(1);
  }
  for (long j = 0; j < mesh->vertices; ++j) {
    // Vertices go in pairs across the strip: u is the step along it and s the side. Vertex 5 has u
    // = 2 and s = 1, so its x is 0.02 and its y lies near 2.5.
    const long u = j / 2;
    const long s = j % 2;
    double* p = mesh->xyz + 3 * j;
    p[0] = 0.01 * (double)u;
    p[1] = 2.5 * (double)s + 0.25 * sin(0.003 * (double)u);
    p[2] = 3.0 * sin(0.01 * (double)u);
  }
  for (long k = 0; k < facets; ++k) {
    uint32_t* t = mesh->tri + 3 * k;
    const uint32_t a = (uint32_t)k;
    /* Odd triangles swap their first two corners so the whole strip faces one way. */
    t[0] = (k % 2 == 0) ? a : a + 1;
    t[1] = (k % 2 == 0) ? a + 1 : a;
    t[2] = a + 2;
  }
}

void strip_mesh_free(StripMesh* mesh) {
  free(mesh->xyz);
  free(mesh->tri);
  mesh->xyz = NULL;
  mesh->tri = NULL;
}

void strip_facet_normal(const StripMesh* mesh, long k, float n[3]) {
  const uint32_t* t = mesh->tri + 3 * k;
  const double* a = mesh->xyz + 3 * (size_t)t[0];
  const double* b = mesh->xyz + 3 * (size_t)t[1];
  const double* c = mesh->xyz + 3 * (size_t)t[2];
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The cross product e1 x e2 follows the corner order, so the swap made for odd facets in
  // strip_mesh_build decides which way this normal points.
  double v[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A facet without area has length 0 and gets a zero normal instead of a division by zero.
  for (int i = 0; i < 3; ++i) n[i] = len > 0.0 ? (float)(v[i] / len) : 0.0f;
}

static double peer_now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

static int compare_double(const void* a, const void* b) {
  const double x = *(const double*)a;
  const double y = *(const double*)b;
  // Yields -1, 0 or 1. Returning the difference as an int would turn gaps below one second into 0
  // and leave the times unsorted.
  return (x > y) - (x < y);
}

/* Sorts `values` in place. */
static double peer_median(double* values, int n) {
  qsort(values, (size_t)n, sizeof(double), compare_double);
  // With 5 runs this is values[2]; with 4 it is the mean of values[1] and values[2].
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int peer_time_writes(const char* path, int runs, int ascii, PeerWriteFn write, void* ctx,
                     PeerTimes* out) {
  double* times = (double*)malloc(sizeof(double) * (size_t)runs);
  if (times == NULL) return 1;
  /* Run 0 is the warm-up: it faults in the writer's code and buffers and is not counted. */
  for (int run = 0; run <= runs; ++run) {
    // The result is ignored because the file need not exist before the first run. Removing it
    // makes every run create a file rather than overwrite one.
    unlink(path);
    const double t0 = peer_now();
    const int rc = write(ctx, path, ascii);
    const double t1 = peer_now();
    if (rc != 0) {
      fprintf(stderr, "writing %s failed\n", path);
      free(times);
      return 1;
    }
    // The array has room for `runs` entries while the loop makes runs + 1 passes, hence the shift
    // by one.
    if (run > 0) times[run - 1] = t1 - t0;
    fprintf(stderr, "%s run %d: %.4f s%s\n", path, run, t1 - t0, run == 0 ? " (warm-up)" : "");
  }
  out->median_s = peer_median(times, runs);
  // peer_median has sorted the array, so the extremes are at its ends; these two reads have to
  // stay after that call.
  out->min_s = times[0];
  out->max_s = times[runs - 1];
  free(times);
  return 0;
}

int peer_run(const PeerOptions* opt, const char* name, PeerWriteFn write, void* ctx) {
  const char* format = opt->ascii ? "ascii" : "binary";
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.%s.stl", opt->dir, name, format);
  PeerTimes t;
  if (peer_time_writes(path, opt->runs, opt->ascii, write, ctx, &t) != 0) return 1;
  printf("format=%s facets=%ld median_s=%.6f min_s=%.6f max_s=%.6f runs=%d path=%s\n", format,
         opt->facets, t.median_s, t.min_s, t.max_s, opt->runs, path);
  return 0;
}
