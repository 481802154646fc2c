#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""numpy-stl: a mesh.Mesh built from the facet vectors before timing; Mesh.save is timed with its
default update_normals=True, so every save recomputes the (unnormalised) cross-product normals."""

import numpy as np
from stl import mesh as stl_mesh
from stl import stl

import peer_harness


def main():
    opt = peer_harness.parse_args()
    points, triangles = peer_harness.strip_mesh(opt.facets)
    data = np.zeros(opt.facets, dtype=stl_mesh.Mesh.dtype)
    data["vectors"] = points[triangles]
    del points, triangles
    m = stl_mesh.Mesh(data, calculate_normals=False)
    del data

    def write(path, ascii_mode):
        m.save(path, mode=stl.Mode.ASCII if ascii_mode else stl.Mode.BINARY)

    peer_harness.run(opt, "numpy-stl", write)


if __name__ == "__main__":
    main()
