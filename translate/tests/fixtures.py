# SPDX-License-Identifier: MIT
"""Fixtures of the translator's end-to-end tests: small models written here, the built tool run on
them, and readers we did not write to read back what it wrote: numpy-stl for geometry and
three.js's STLLoader (tests/js/read-stl-colors.mjs) for colours."""

import base64
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import warnings
import zipfile

import numpy as np

warnings.simplefilter("ignore", FutureWarning)  # numpy-stl on Debian's numpy
from stl import mesh as stl_mesh  # noqa: E402

TOOL = None  # set by the test programs from their command line
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLOR_READER = os.path.join(REPO, "tests", "js", "read-stl-colors.mjs")

RED, GREEN, BLUE, YELLOW = (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)
GREY = (0.6, 0.6, 0.6)  # what the translator gives uncoloured facets beside coloured ones
# One triangle without material, as write_gltf takes a primitive.
TRIANGLE = ([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)], None)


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
    """meshes: [[(points, triangles, material or None[, vertex colours]), ...], ...]; nodes: glTF
    node dicts. A path ending in .glb gets the binary container."""
    data, views, accessors, gltf_meshes = bytearray(), [], [], []

    def accessor(payload, kind, component, count, bounds=None):
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(payload)})
        data.extend(payload)
        data.extend(b"\0" * (-len(data) % 4))
        entry = {"bufferView": len(views) - 1, "type": kind, "componentType": component,
                 "count": count}
        if bounds:
            entry["min"], entry["max"] = bounds
        accessors.append(entry)
        return len(accessors) - 1

    for primitives in meshes:
        out = []
        for points, triangles, material, *vertex_colors in primitives:
            finite = [p for p in points if all(map(math.isfinite, p))] or [(0, 0, 0)]
            bounds = ([min(p[k] for p in finite) for k in range(3)],
                      [max(p[k] for p in finite) for k in range(3)])
            primitive = {"attributes": {"POSITION": accessor(
                b"".join(struct.pack("<3f", *p) for p in points), "VEC3", 5126, len(points),
                bounds)}}
            primitive["indices"] = accessor(b"".join(struct.pack("<3I", *t) for t in triangles),
                                            "SCALAR", 5125, 3 * len(triangles))
            if vertex_colors:
                primitive["attributes"]["COLOR_0"] = accessor(
                    b"".join(struct.pack("<3f", *c) for c in vertex_colors[0]), "VEC3", 5126,
                    len(points))
            if material is not None:
                primitive["material"] = material
            out.append(primitive)
        gltf_meshes.append({"primitives": out})
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": roots}], "nodes": nodes,
           "meshes": gltf_meshes, "accessors": accessors, "bufferViews": views,
           "buffers": [{"byteLength": len(data)}]}
    if materials:
        doc["materials"] = [{"name": name, "pbrMetallicRoughness": {"baseColorFactor": rgba}}
                            for name, rgba in materials]
    if not path.endswith(".glb"):
        doc["buffers"][0]["uri"] = ("data:application/octet-stream;base64," +
                                    base64.b64encode(bytes(data)).decode())
        return write(path, json.dumps(doc))
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    chunks = (struct.pack("<II", len(text), 0x4E4F534A) + text +
              struct.pack("<II", len(data), 0x004E4942) + bytes(data))
    with open(path, "wb") as out:
        out.write(struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks)
    return path


def write_parts_gltf(path, parts):
    """One node a part: parts is [(name, rgba or None, offset, cubes)], each part that many unit
    cubes side by side from offset along x, in the part's material."""
    materials = [(name, rgba) for name, rgba, _, _ in parts if rgba]
    meshes, nodes = [], []
    for name, rgba, offset, cubes in parts:
        points, triangles = [], []
        for c in range(cubes):
            cube_points, cube_triangles = unit_cube()
            triangles += [tuple(len(points) + k for k in t) for t in cube_triangles]
            points += [(x + 2 * c, y, z) for x, y, z in cube_points]
        material = [m for m, _ in materials].index(name) if rgba else None
        meshes.append([(points, triangles, material)])
        nodes.append({"name": name, "mesh": len(meshes) - 1, "translation": [0, 0, offset]})
    return write_gltf(path, materials, meshes, nodes, list(range(len(nodes))))


def write_ply(path, points, faces, vertex_colors=None, binary=True):
    """A PLY of float corners, uchar colours per vertex when given, and int corner lists."""
    header = ["ply", "format %s 1.0" % ("binary_little_endian" if binary else "ascii"),
              "element vertex %d" % len(points)] + ["property float %s" % a for a in "xyz"]
    if vertex_colors:
        header += ["property uchar %s" % c for c in ("red", "green", "blue")]
    header += ["element face %d" % len(faces), "property list uchar int vertex_indices",
               "end_header"]
    rows = []
    for i, p in enumerate(points):
        color = tuple(vertex_colors[i]) if vertex_colors else ()
        rows.append(struct.pack("<3f" + "B" * len(color), *p, *color) if binary else
                    " ".join(map(str, tuple(p) + color)).encode() + b"\n")
    for f in faces:
        rows.append(struct.pack("<B%di" % len(f), len(f), *f) if binary else
                    " ".join(map(str, (len(f),) + tuple(f))).encode() + b"\n")
    with open(path, "wb") as out:
        out.write(("\n".join(header) + "\n").encode() + b"".join(rows))
    return path


def write_off(path, points, faces):
    return write(path, "OFF\n%d %d 0\n" % (len(points), len(faces)) +
                 "".join("%g %g %g\n" % p for p in points) +
                 "".join("%d %s\n" % (len(f), " ".join(map(str, f))) for f in faces))


def write_3mf(path, points, triangles, unit=None):
    """A 3MF package (a zip) with one object; unit None leaves the attribute out."""
    vertices = "".join('<vertex x="%g" y="%g" z="%g"/>' % p for p in points)
    faces = "".join('<triangle v1="%d" v2="%d" v3="%d"/>' % t for t in triangles)
    model = ('<?xml version="1.0" encoding="UTF-8"?>\n<model%s xml:lang="en-US" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>'
             '<object id="1" type="model"><mesh><vertices>%s</vertices><triangles>%s</triangles>'
             '</mesh></object></resources><build><item objectid="1"/></build></model>'
             % (' unit="%s"' % unit if unit else "", vertices, faces))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", (
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org'
            '/package/2006/content-types"><Default Extension="rels" ContentType="application/'
            'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" '
            'ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>'))
        package.writestr("_rels/.rels", (
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.'
            'model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/'
            '3dmodel"/></Relationships>'))
        package.writestr("3D/3dmodel.model", model)
    return path


def write_grid_ply(path, n):
    """A flat grid of 2 n^2 triangles, binary: large enough to take a while to write."""
    xs, ys = np.meshgrid(np.arange(n + 1, dtype="<f4"), np.arange(n + 1, dtype="<f4"))
    points = np.stack([xs.ravel(), ys.ravel(), np.zeros(xs.size, "<f4")], 1)
    index = np.arange((n + 1) ** 2).reshape(n + 1, n + 1)
    a, b, c, d = (index[:-1, :-1].ravel(), index[:-1, 1:].ravel(), index[1:, 1:].ravel(),
                  index[1:, :-1].ravel())
    faces = np.zeros(2 * n * n, dtype=[("n", "u1"), ("i", "<i4", 3)])
    faces["n"] = 3
    faces["i"] = np.concatenate([np.stack([a, b, c], 1), np.stack([a, c, d], 1)])
    header = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\n"
              "property float y\nproperty float z\nelement face %d\n"
              "property list uchar int vertex_indices\nend_header\n" % (len(points), len(faces)))
    with open(path, "wb") as out:
        out.write(header.encode() + points.tobytes() + faces.tobytes())
    return path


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
    return write_gltf(path, [("Yellow", [1, 1, 0, 0.6])], [[cube + (0,)], [TRIANGLE]], nodes, [0, 5])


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


def write_centimetre_collada(path, up="Z_UP"):
    """A triangle (0 0 0) (1 0 0) (0 1 1) in a file whose unit is the centimetre."""
    return write(path, """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit name="centimeter" meter="0.01"/><up_axis>%s</up_axis></asset>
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
""" % up)


# ---- running and reading back -----------------------------------------------------------------

def children(pid):
    """The processes that pid started and that still have it for their parent."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as listed:
            return [int(child) for child in listed.read().split()]
    except OSError:
        return []


def run(*args, stdout=subprocess.PIPE, **options):
    """The tool run to its end; its messages (and output, unless sent elsewhere) as text."""
    return subprocess.run([TOOL, *args], stdout=stdout, stderr=subprocess.PIPE, text=True,
                          timeout=60, **options)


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


def main(doc):
    """Runs the calling test program on the tool named first on its command line."""
    global TOOL
    if len(sys.argv) < 2:
        sys.exit(doc)
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", verbosity=2)
