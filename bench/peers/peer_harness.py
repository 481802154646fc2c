# SPDX-License-Identifier: MIT
"""Shared pieces of the Python peer scripts and the output check: the strip workload, the
command line and the timing loop, matching peer_harness.c so every peer measures the same."""

import argparse
import os
import statistics
import sys
import time

import numpy as np


def strip_mesh(facets):
    """Returns (points, triangles): float64 (facets + 2, 3) and int64 (facets, 3), 0-based."""
    j = np.arange(facets + 2, dtype=np.int64)
    u = (j // 2).astype(np.float64)
    s = (j % 2).astype(np.float64)
    points = np.column_stack((0.01 * u, 2.5 * s + 0.25 * np.sin(0.003 * u), 3.0 * np.sin(0.01 * u)))
    k = np.arange(facets, dtype=np.int64)
    odd = k % 2
    # Odd triangles swap their first two corners so the whole strip faces one way.
    triangles = np.column_stack((k + odd, k + 1 - odd, k + 2))
    return points, triangles


def parse_args(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--facets", type=int, required=True)
    parser.add_argument("--format", choices=("binary", "ascii"), required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default="/tmp")
    return parser.parse_args(argv)


def run(opt, name, write):
    """Times one warm-up and opt.runs calls of write(path, ascii), removing the file before each
    call (untimed), keeps the last file and prints the result line."""
    ascii_mode = opt.format == "ascii"
    path = os.path.join(opt.dir, f"{name}.{opt.format}.stl")
    times = []
    for i in range(opt.runs + 1):
        if os.path.exists(path):
            os.unlink(path)
        t0 = time.perf_counter()
        write(path, ascii_mode)
        t1 = time.perf_counter()
        # Run 0 is the warm-up and is not counted.
        if i > 0:
            times.append(t1 - t0)
        print(f"{path} run {i}: {t1 - t0:.4f} s{' (warm-up)' if i == 0 else ''}", file=sys.stderr)
    print(
        f"format={opt.format} facets={opt.facets} median_s={statistics.median(times):.6f} "
        f"min_s={min(times):.6f} max_s={max(times):.6f} runs={opt.runs} path={path}",
        flush=True,
    )
