#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Sanity check of one peer's output with numpy-stl: it must read the expected number of facets
and the strip's corners in order (binary files must also be exactly 84 + 50 N bytes). Prints one
line `check=ok|...` and exits non-zero on a failure."""

import argparse
import os
import warnings

import numpy as np

import peer_harness

warnings.simplefilter("ignore", FutureWarning)  # numpy-stl's dtype spelling, not our concern
from stl import mesh as stl_mesh  # noqa: E402
from stl import stl  # noqa: E402


def check(path, binary, facets):
    if binary and os.path.getsize(path) != 84 + 50 * facets:
        return f"size {os.path.getsize(path)} != {84 + 50 * facets}"
    mode = stl.Mode.BINARY if binary else stl.Mode.ASCII
    m = stl_mesh.Mesh.from_file(path, calculate_normals=False, mode=mode)
    if len(m) != facets:
        return f"numpy-stl read {len(m)} facets, expected {facets}"
    points, triangles = peer_harness.strip_mesh(facets)
    expected = points[triangles]
    # Printed digits and float32 storage both stay well inside 1e-6 relative on this strip.
    if np.allclose(m.vectors, expected, rtol=1e-6, atol=1e-6):
        return "ok"
    for shift in (1, 2):
        if np.allclose(m.vectors, np.roll(expected, shift, axis=1), rtol=1e-6, atol=1e-6):
            return "ok-rotated-corners"
    bad = int(np.argmax(~np.isclose(m.vectors, expected, rtol=1e-6, atol=1e-6).all(axis=(1, 2))))
    return f"corners differ from facet {bad}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("path")
    parser.add_argument("--format", choices=("binary", "ascii"), required=True)
    parser.add_argument("--facets", type=int, required=True)
    opt = parser.parse_args()
    result = check(opt.path, opt.format == "binary", opt.facets)
    print(f"check={result.replace(' ', '_')}")
    raise SystemExit(0 if result.startswith("ok") else 1)


if __name__ == "__main__":
    main()
