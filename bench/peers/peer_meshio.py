#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""meshio: a meshio.Mesh of float64 points and triangle cells built before timing; meshio.write
is timed (it gathers the facets and computes normals on every call)."""

import meshio

import peer_harness


def main():
    opt = peer_harness.parse_args()
    points, triangles = peer_harness.strip_mesh(opt.facets)
    m = meshio.Mesh(points, [("triangle", triangles)])
    del points, triangles

    def write(path, ascii_mode):
        meshio.write(path, m, file_format="stl", binary=not ascii_mode)

    peer_harness.run(opt, "meshio", write)


if __name__ == "__main__":
    main()
