#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""VTK: a vtkPolyData (float64 points, one triangle cell array) built through numpy_support before
timing; vtkSTLWriter.Write is timed."""

import numpy as np
import vtk
from vtk.util import numpy_support

import peer_harness


def main():
    opt = peer_harness.parse_args()
    points, triangles = peer_harness.strip_mesh(opt.facets)
    vtk_points = vtk.vtkPoints()
    vtk_points.SetData(numpy_support.numpy_to_vtk(points, deep=True))
    offsets = np.arange(0, 3 * opt.facets + 1, 3, dtype=np.int64)
    cells = vtk.vtkCellArray()
    cells.SetData(
        numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
        numpy_support.numpy_to_vtkIdTypeArray(triangles.reshape(-1).astype(np.int64), deep=True),
    )
    del points, triangles, offsets
    poly = vtk.vtkPolyData()
    poly.SetPoints(vtk_points)
    poly.SetPolys(cells)
    writer = vtk.vtkSTLWriter()
    writer.SetInputData(poly)

    def write(path, ascii_mode):
        writer.SetFileName(path)
        if ascii_mode:
            writer.SetFileTypeToASCII()
        else:
            writer.SetFileTypeToBinary()
        if writer.Write() != 1:
            raise RuntimeError(f"vtkSTLWriter failed on {path}")

    peer_harness.run(opt, "vtk", write)


if __name__ == "__main__":
    main()
