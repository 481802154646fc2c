// SPDX-License-Identifier: MIT
/* The I/O limit a writer is compared against: one fwrite of a ready buffer of the writer's file
 * size into the same directory, then fclose, timed like the peers (warm-up, median of runs). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peer_harness.h"

typedef struct {
  const char* data;
  size_t size;
} Buffer;

static int write_buffer(void* ctx, const char* path, int ascii) {
  const Buffer* b = (const Buffer*)ctx;
  FILE* f = fopen(path, ascii ? "w" : "wb");
  if (f == NULL) return 1;
  const size_t done = fwrite(b->data, 1, b->size, f);
  return (fclose(f) != 0 || done != b->size) ? 1 : 0;
}

int main(int argc, char** argv) {
  long long bytes = 0;
  int runs = 5;
  const char* dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--bytes") == 0) {
      bytes = strtoll(argv[i + 1], NULL, 10);
    } else if (strcmp(argv[i], "--runs") == 0) {
      runs = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--dir") == 0) {
      dir = argv[i + 1];
    }
  }
  if (bytes <= 0 || runs <= 0 || argc % 2 == 0) {
    fprintf(stderr, "usage: %s --bytes B [--runs R] [--dir DIR]\n", argv[0]);
    return 2;
  }
  Buffer b;
  b.size = (size_t)bytes;
  char* data = (char*)malloc(b.size);
  if (data == NULL) return 1;
  /* Touch every page before timing so faults on the source are not charged to the write. */
  memset(data, 'x', b.size);
  b.data = data;
  char path[4096];
  snprintf(path, sizeof path, "%s/io-limit.bin", dir);
  PeerTimes t;
  const int rc = peer_time_writes(path, runs, 0, write_buffer, &b, &t);
  free(data);
  if (rc != 0) return 1;
  remove(path);
  printf("bytes=%lld median_s=%.6f min_s=%.6f max_s=%.6f runs=%d\n", bytes, t.median_s, t.min_s,
         t.max_s, runs);
  return 0;
}
