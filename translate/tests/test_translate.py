#!/usr/bin/python3
"""End-to-end tests of mivo-translate: small models written here, the built tool run on them, and
every output read back by readers we did not write: numpy-stl for geometry and three.js's
STLLoader (tests/js/read-stl-colors.mjs) for colours.

Usage: /usr/bin/python3 test_translate.py PATH/TO/mivo-translate [unittest options]
"""

import base64
import json
import math
import os
import re
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import warnings

import numpy as np

warnings.simplefilter("ignore", FutureWarning)  # numpy-stl on Debian's numpy
from stl import mesh as stl_mesh  # noqa: E402

TOOL = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLOR_READER = os.path.join(REPO, "tests", "js", "read-stl-colors.mjs")

RED, GREEN, BLUE, YELLOW = (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)
GREY = (0.6, 0.6, 0.6)  # what the translator gives uncoloured facets beside coloured ones


# ---- fixtures -------------------------------------------------------------------------------

def write(path, text):
    with open(path, "w") as out:
        out.write(text)
    return path


def unit_cube():
    """The cube [0,1]^3 as triangles wound counter-clockwise seen from outside."""
    points = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    return points, [t for q in quads for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]


def write_gltf(path, materials, meshes, nodes, roots):
    """meshes: [[(points, triangles, material or None), ...], ...]; nodes: glTF node dicts."""
    data, views, accessors, gltf_meshes = bytearray(), [], [], []
    for primitives in meshes:
        out = []
        for points, triangles, material in primitives:
            for payload, kind in ((b"".join(struct.pack("<3f", *p) for p in points), "VEC3"),
                                  (b"".join(struct.pack("<3I", *t) for t in triangles), "SCALAR")):
                views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(payload)})
                data += payload
                accessor = {"bufferView": len(views) - 1, "type": kind,
                            "componentType": 5126 if kind == "VEC3" else 5125,
                            "count": len(points) if kind == "VEC3" else 3 * len(triangles)}
                if kind == "VEC3":
                    accessor["min"] = [min(p[k] for p in points) for k in range(3)]
                    accessor["max"] = [max(p[k] for p in points) for k in range(3)]
                accessors.append(accessor)
            primitive = {"attributes": {"POSITION": len(accessors) - 2}, "indices": len(accessors) - 1}
            if material is not None:
                primitive["material"] = material
            out.append(primitive)
        gltf_meshes.append({"primitives": out})
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": roots}], "nodes": nodes,
           "meshes": gltf_meshes, "accessors": accessors, "bufferViews": views,
           "materials": [{"name": name, "pbrMetallicRoughness": {"baseColorFactor": rgba}}
                         for name, rgba in materials],
           "buffers": [{"byteLength": len(data), "uri": "data:application/octet-stream;base64,"
                        + base64.b64encode(bytes(data)).decode()}]}
    return write(path, json.dumps(doc))


def write_hierarchy_gltf(path):
    """A yellow cube used by three nodes: one plain, one mirrored, one at nested transforms; and
    an uncoloured triangle.
        Frame (+10 x)
          Box: the cube
          Mirror: the cube scaled -1 in x, moved -2 x        -> x in [7, 8]
          Arm (+5 y, 90 degrees about z)
            Tip: the cube scaled 2, moved +1 x               -> [8,10] x [6,8] x [0,2]
        Plain: a triangle without material
    """
    cube = unit_cube()
    s = math.sqrt(0.5)
    nodes = [{"name": "Frame", "translation": [10, 0, 0], "children": [1, 2, 3]},
             {"name": "Box", "mesh": 0},
             {"name": "Mirror", "mesh": 0, "translation": [-2, 0, 0], "scale": [-1, 1, 1]},
             {"name": "Arm", "translation": [0, 5, 0], "rotation": [0, 0, s, s], "children": [4]},
             {"name": "Tip", "mesh": 0, "translation": [1, 0, 0], "scale": [2, 2, 2]},
             {"name": "Plain", "mesh": 1}]
    triangle = ([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)], None)
    return write_gltf(path, [("Yellow", [1, 1, 0, 0.6])], [[cube + (0,)], [triangle]], nodes, [0, 5])


def write_parts_obj(directory):
    """Two objects: a red cube of quads (opacity 0.4), and a plate of a green quad and a blue
    triangle."""
    write(os.path.join(directory, "parts.mtl"),
          "newmtl red\nKd 1 0 0\nd 0.4\nnewmtl green\nKd 0 1 0\nnewmtl blue\nKd 0 0 1\n")
    cube = "".join(f"v {x} {y} {z}\n" for x in (0, 1) for y in (0, 1) for z in (0, 1))
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    cube += "usemtl red\n" + "".join("f %d %d %d %d\n" % f for f in faces)
    plate = ("v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\nv 5 0 0\n"
             "usemtl green\nf 9 10 11 12\nusemtl blue\nf 10 13 11\n")
    return write(os.path.join(directory, "parts.obj"),
                 "mtllib parts.mtl\no Cube\n" + cube + "o Plate\n" + plate)


def write_polygons_obj(path, with_triangle=True):
    """A unit quad, a pentagon of area 1.5 and, optionally, a triangle of area 0.5."""
    text = ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
            "v 2 0 0\nv 3 0 0\nv 3 1 0\nv 2.5 2 0\nv 2 1 0\n"
            "v 4 0 0\nv 5 0 0\nv 4 1 0\n"
            "f 1 2 3 4\nf 5 6 7 8 9\n")
    return write(path, text + ("f 10 11 12\n" if with_triangle else ""))


def write_centimetre_collada(path):
    """A triangle with corners 0 and 1 in a file whose unit is the centimetre."""
    return write(path, """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit name="centimeter" meter="0.01"/><up_axis>Z_UP</up_axis></asset>
 <library_geometries><geometry id="g"><mesh>
  <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 1</float_array>
   <technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/>
    <param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common>
  </source>
  <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
  <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="s"><node id="n" name="Tri">
  <instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
""")


# ---- running and reading back -----------------------------------------------------------------

def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)


def geometry(path):
    """The file as numpy-stl reads it, with the normals stored in it."""
    return stl_mesh.Mesh.from_file(path, calculate_normals=False)


def colors(path):
    out = subprocess.run(["node", COLOR_READER, path], capture_output=True, text=True, check=True,
                         timeout=60)
    return json.loads(out.stdout)


def normal_volume(m):
    """Volume by the divergence theorem over the stored normals: positive when they point out of
    a closed surface, whichever way its corners wind."""
    v = m.vectors.astype(float)
    areas = np.linalg.norm(np.cross(v[:, 1] - v[:, 0], v[:, 2] - v[:, 0]), axis=1) / 2
    return float(np.sum(areas * np.einsum("ij,ij->i", m.normals, v.mean(axis=1))) / 3)


def total_area(m):
    v = m.vectors.astype(float)
    return float(np.linalg.norm(np.cross(v[:, 1] - v[:, 0], v[:, 2] - v[:, 0]), axis=1).sum() / 2)


def level(fraction):
    """A colour fraction as the 5-bit facet colour keeps it."""
    return min(31, int(fraction * 31 + 0.001)) / 31


class ToolTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)

    def tearDown(self):
        self._dir.cleanup()

    def translate(self, *args):
        """Runs the tool, which must succeed; answers its report (standard error)."""
        result = run(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        return result.stderr

    def assertColors(self, actual, expected):
        self.assertEqual(len(actual), len(expected))
        for got, want in zip(actual, expected):
            np.testing.assert_allclose(got, [level(c) for c in want], atol=1e-6)


# ---- behaviour ------------------------------------------------------------------------------

class ObjectsAndMaterials(ToolTest):
    def test_one_file_carries_every_facet_in_its_material_colour(self):
        source = write_parts_obj(self.dir)
        path = os.path.join(self.out, "parts.stl")
        self.translate(source, path)
        self.assertEqual(len(geometry(path)), 15)
        read = colors(path)
        np.testing.assert_allclose(read["defaultColor"], [1, 0, 0, 102 / 255])  # the first part's
        self.assertColors(read["faceColors"], [RED] * 12 + [GREEN, GREEN, BLUE])

    def test_per_part_files_are_named_after_the_objects(self):
        source = write_parts_obj(self.dir)
        self.translate("--per-part", source, os.path.join(self.out, "parts.stl"))
        self.assertEqual(sorted(os.listdir(self.out)), ["parts_Cube.stl", "parts_Plate.stl"])
        plate = colors(os.path.join(self.out, "parts_Plate.stl"))
        np.testing.assert_allclose(plate["defaultColor"], [0, 1, 0, 1])
        self.assertColors(plate["faceColors"], [GREEN, GREEN, BLUE])
        self.assertAlmostEqual(normal_volume(geometry(os.path.join(self.out, "parts_Cube.stl"))), 1)

    def test_ascii_and_no_color_leave_colour_out(self):
        source = write_parts_obj(self.dir)
        for option, name in (("--ascii", "a.stl"), ("--no-color", "n.stl")):
            path = os.path.join(self.out, name)
            self.translate(option, source, path)
            self.assertEqual(len(geometry(path)), 15, option)
            read = colors(path)
            self.assertEqual((read["faceCount"], read["hasColors"]), (15, False), option)
        with open(os.path.join(self.out, "a.stl"), "rb") as text:
            self.assertTrue(text.read().startswith(b"solid "))


class Hierarchy(ToolTest):
    def test_instances_carry_their_accumulated_transforms_and_normals_point_out(self):
        source = write_hierarchy_gltf(os.path.join(self.dir, "frame.gltf"))
        self.translate("--per-part", source, os.path.join(self.out, "frame.stl"))
        expected = {"Box": ([10, 0, 0], [11, 1, 1], 1), "Mirror": ([7, 0, 0], [8, 1, 1], 1),
                    "Tip": ([8, 6, 0], [10, 8, 2], 8)}
        for name, (low, high, volume) in expected.items():
            m = geometry(os.path.join(self.out, f"frame_{name}.stl"))
            self.assertEqual(len(m), 12, name)
            np.testing.assert_allclose(m.min_, low, atol=1e-5, err_msg=name)
            np.testing.assert_allclose(m.max_, high, atol=1e-5, err_msg=name)
            self.assertAlmostEqual(normal_volume(m), volume, places=4, msg=name)
            # The corners wind counter-clockwise seen from outside as well.
            self.assertAlmostEqual(m.get_mass_properties()[0], volume, places=4, msg=name)

    def test_one_file_holds_every_instance_and_an_uncoloured_facet_is_neutral_grey(self):
        source = write_hierarchy_gltf(os.path.join(self.dir, "frame.gltf"))
        path = os.path.join(self.out, "frame.stl")
        self.translate(source, path)
        self.assertEqual(len(geometry(path)), 37)
        read = colors(path)
        np.testing.assert_allclose(read["defaultColor"], [1, 1, 0, 153 / 255], atol=1e-6)
        # The triangle's material is the importer's white stand-in, not a colour of the file's:
        # beside coloured facets it is grey, not the header's yellow.
        self.assertColors(read["faceColors"], [YELLOW] * 36 + [GREY])

    def test_units_convert_from_the_unit_the_format_states(self):
        gltf = write_hierarchy_gltf(os.path.join(self.dir, "frame.gltf"))  # metres; Box up to x 11
        collada = write_centimetre_collada(os.path.join(self.dir, "tri.dae"))  # corner 1 cm
        obj = write_polygons_obj(os.path.join(self.dir, "poly.obj"))  # no unit; x up to 5
        cases = [(gltf, "mm", 11000), (gltf, "in", 11 / 0.0254), (gltf, "m", 11),
                 (collada, "mm", 10), (collada, "ft", 0.01 / 0.3048), (obj, "cm", 5)]
        for source, unit, max_x in cases:
            path = os.path.join(self.out, "scaled.stl")
            self.translate("--units", unit, source, path)
            self.assertAlmostEqual(float(geometry(path).max_[0]), max_x, delta=max_x * 1e-6,
                                   msg=(source, unit))


class Polygons(ToolTest):
    def test_polygons_are_triangulated_unless_tessellation_is_off(self):
        source = write_polygons_obj(os.path.join(self.dir, "poly.obj"))
        for options, facets, area in (([], 6, 3.0), (["--no-tessellation"], 1, 0.5)):
            path = os.path.join(self.out, "poly.stl")
            self.translate(*options, source, path)
            m = geometry(path)
            self.assertEqual(len(m), facets, options)
            self.assertAlmostEqual(total_area(m), area, places=5, msg=options)
            np.testing.assert_allclose(m.normals, [[0, 0, 1]] * facets, atol=1e-6)
        # Without materials the importer's stand-in material gives no colour.
        self.assertFalse(colors(path)["hasColors"])


class Failures(ToolTest):
    def test_each_failure_prints_one_line_and_leaves_no_file(self):
        missing = os.path.join(self.dir, "missing.obj")
        with open(write_hierarchy_gltf(os.path.join(self.dir, "whole.gltf"))) as whole:
            truncated = write(os.path.join(self.dir, "cut.gltf"), whole.read(100))
        garbage = os.path.join(self.dir, "noise.stl")
        with open(garbage, "wb") as out:
            out.write(bytes(range(256)) * 3)
        no_faces = write(os.path.join(self.dir, "points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n")
        quads = write_polygons_obj(os.path.join(self.dir, "quads.obj"), with_triangle=False)
        good = write_polygons_obj(os.path.join(self.dir, "good.obj"))
        out = os.path.join(self.out, "x.stl")
        cases = [([missing, out], "file not found"),
                 ([self.dir, out], "Is a directory"),
                 ([truncated, out], "file format not understood"),
                 ([garbage, out], "file format not understood"),
                 ([no_faces, out], "contains no faces"),
                 (["--no-tessellation", quads, out], "has no triangles"),
                 (["--per-part", "--no-tessellation", quads, out], "has no triangles"),
                 ([good, os.path.join(self.dir, "nowhere", "x.stl")], "No such file or directory"),
                 ([good, os.path.join(good, "x.stl")], "Not a directory"),
                 (["--units", "furlong", good, out], "unknown unit"),
                 (["--bogus", good, out], "unknown option"),
                 ([good], "expected an input model")]
        if os.path.exists("/dev/full") and stat.S_ISCHR(os.stat("/dev/full").st_mode):
            cases.append(([good, "/dev/full"], "No space left on device"))
        for args, words in cases:
            result = run(*args)
            self.assertNotEqual(result.returncode, 0, args)
            self.assertEqual(result.stdout, "", args)
            self.assertRegex(result.stderr, r"\Amivo-translate: error: [^\n]+\n\Z", args)
            self.assertIn(words, result.stderr, args)
            self.assertEqual(os.listdir(self.out), [], args)


class CommandLine(ToolTest):
    def test_report_lists_every_file_written_with_its_facets_and_size(self):
        source = write_hierarchy_gltf(os.path.join(self.dir, "frame.gltf"))
        output = os.path.join(self.out, "frame.stl")
        for attempt, options in (("new binary files", []), ("replacing ASCII files", ["--ascii"])):
            report = self.translate("--per-part", *options, source, output)
            listed = re.findall(r"^wrote (.+) \((\d+) facets?, (\d+) bytes\)$", report, re.M)
            self.assertEqual(sorted(os.path.basename(p) for p, _, _ in listed),
                             sorted(os.listdir(self.out)), attempt)
            self.assertEqual(len(listed), 4, attempt)
            for path, facets, size in listed:
                self.assertEqual(int(facets), len(geometry(path)), path)
                self.assertEqual(int(size), os.path.getsize(path), path)
            self.assertRegex(report, r"\ntotal: 4 files, 37 facets, \d+ bytes in \d+\.\d+ s\n\Z")

    def test_quiet_help_and_version(self):
        source = write_polygons_obj(os.path.join(self.dir, "poly.obj"))
        self.assertEqual(self.translate("--quiet", source, os.path.join(self.out, "q.stl")), "")
        self.assertEqual(len(geometry(os.path.join(self.out, "q.stl"))), 6)
        for option, pattern in (("--help", r"\Ausage: mivo-translate \[options\] INPUT OUTPUT.stl\n"),
                                ("--version", r"\Amivo-translate \d+\.\d+\.\d+\n\Z")):
            result = run(option)
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertRegex(result.stdout, pattern, option)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
