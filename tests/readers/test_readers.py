# SPDX-License-Identifier: MIT
"""Reads the sample files of mivo-stl-samples with readers we did not write: numpy-stl for the
geometry of both forms, three.js's STLLoader for the colours of the binary form."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from stl import mesh as stlmesh

SAMPLES = None  # the mivo-stl-samples program, from the command line
HERE = os.path.dirname(os.path.abspath(__file__))
COLOR_READER = os.path.join(HERE, "..", "js", "read-stl-colors.mjs")


class ReadersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([SAMPLES, cls.tmp.name], check=True)
        cls.binary = os.path.join(cls.tmp.name, "box.stl")
        cls.ascii = os.path.join(cls.tmp.name, "box-ascii.stl")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def load(self, path, mode):
        # Stored normals as written, not recomputed by the reader.
        return stlmesh.Mesh.from_file(path, calculate_normals=False, mode=mode)

    def test_geometry_reads_back_in_both_forms(self):
        from stl import Mode
        for path, mode in ((self.binary, Mode.BINARY), (self.ascii, Mode.ASCII)):
            with self.subTest(path=os.path.basename(path)):
                m = self.load(path, mode)
                self.assertEqual(len(m.vectors), 16)
                box = stlmesh.Mesh(m.data[:12].copy())
                volume, _, _ = box.get_mass_properties()
                self.assertAlmostEqual(volume, 6.0, places=5)  # closed, normals outwards
                computed = numpy.cross(m.v1 - m.v0, m.v2 - m.v0)
                computed /= numpy.linalg.norm(computed, axis=1)[:, None]
                numpy.testing.assert_allclose(m.normals, computed, atol=1e-6)
                self.assertEqual(m.v0[12].tolist(), [5.0, 0.0, 0.0])

    def test_ascii_and_binary_hold_the_same_facets(self):
        from stl import Mode
        b = self.load(self.binary, Mode.BINARY)
        a = self.load(self.ascii, Mode.ASCII)
        # Seven significant digits of text against float32: equal to within their precision.
        numpy.testing.assert_allclose(a.vectors, b.vectors, rtol=1e-6, atol=1e-6)
        numpy.testing.assert_allclose(a.normals, b.normals, rtol=1e-6, atol=1e-6)

    def test_colours_as_three_js_decodes_them(self):
        out = subprocess.run(["node", COLOR_READER, self.binary], check=True,
                             capture_output=True, text=True).stdout
        read = json.loads(out)
        self.assertTrue(read["hasColors"])
        self.assertEqual(read["faceCount"], 16)
        grey = [128 / 255, 128 / 255, 128 / 255]
        numpy.testing.assert_allclose(read["defaultColor"], grey + [200 / 255], atol=1e-6)
        blue, red, green = [0, 0, 1], [1, 0, 0], [0, 1, 0]
        expected = [blue] * 2 + [red] * 2 + [green] * 8 + [grey] * 4
        numpy.testing.assert_allclose(read["faceColors"], expected, atol=1e-6)


if __name__ == "__main__":
    SAMPLES = sys.argv.pop(1)
    unittest.main()
