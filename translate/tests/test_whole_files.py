#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of mivo-translate on files that a converter must take whole, or refuse for a
reason it names: IFC beside STEP, an OBJ whose last line has no line end, one flawed element
beside sound ones, files with nothing to write, references outside the model's folder, numbers
that scaling would make infinite, units that are no length, control characters in names, and a
huge file under a small memory limit. Each case is a small file written here; what was written is
read back by numpy-stl.

Usage: /usr/bin/python3 test_whole_files.py PATH/TO/mivo-translate [unittest options]
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

import fixtures
from fixtures import (TRIANGLE, ToolTest, geometry, run, unit_cube, write, write_centimetre_collada,
                      write_gltf, write_off)

ONE_ERROR_LINE = r"\Amivo-translate: error: [^\n]+\n\Z"
DEBIAN_MODELS = "/usr/share/assimp/models"


def number(x):
    """A real as IFC writes it: always with a point."""
    return "%.1f" % x


def write_ifc(path, unit_prefix="MILLI", schema="IFC2X3"):
    """A wall of 4000 x 200 x 3000 on a slab of 5000 x 3000 x 200 (its top at 0), in a building
    storey of a building on a site, the length unit declared as the metre with unit_prefix
    (MILLI: millimetres; None: metres). Z is up, as in every IFC file."""
    ids = iter("%022d" % i for i in range(1, 100))
    rows = [
        "#1=IFCPERSON($,$,'',$,$,$,$,$);",
        "#2=IFCORGANIZATION($,'mivo',$,$,$);",
        "#3=IFCPERSONANDORGANIZATION(#1,#2,$);",
        "#4=IFCAPPLICATION(#2,'1','mivo tests','mivo');",
        "#5=IFCOWNERHISTORY(#3,#4,$,.ADDED.,$,$,$,0);",
        "#6=IFCSIUNIT(*,.LENGTHUNIT.,%s,.METRE.);" % ("." + unit_prefix + "." if unit_prefix
                                                      else "$"),
        "#7=IFCUNITASSIGNMENT((#6));",
        "#8=IFCCARTESIANPOINT((0.,0.,0.));",
        "#9=IFCDIRECTION((0.,0.,1.));",
        "#10=IFCDIRECTION((1.,0.,0.));",
        "#11=IFCAXIS2PLACEMENT3D(#8,#9,#10);",
        "#12=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#11,$);",
        "#13=IFCPROJECT('%s',#5,'Project',$,$,$,$,(#12),#7);" % next(ids),
        "#14=IFCLOCALPLACEMENT($,#11);",
        "#15=IFCSITE('%s',#5,'Site',$,$,#14,$,$,.ELEMENT.,$,$,$,$,$);" % next(ids),
        "#16=IFCRELAGGREGATES('%s',#5,$,$,#13,(#15));" % next(ids),
        "#17=IFCLOCALPLACEMENT(#14,#11);",
        "#18=IFCBUILDING('%s',#5,'Building',$,$,#17,$,$,.ELEMENT.,$,$,$);" % next(ids),
        "#19=IFCRELAGGREGATES('%s',#5,$,$,#15,(#18));" % next(ids),
        "#20=IFCLOCALPLACEMENT(#17,#11);",
        "#21=IFCBUILDINGSTOREY('%s',#5,'Ground floor',$,$,#20,$,$,.ELEMENT.,0.);" % next(ids),
        "#22=IFCRELAGGREGATES('%s',#5,$,$,#18,(#21));" % next(ids),
    ]

    def extruded(n, kind, name, centre, size, depth, base, extra=""):
        """A rectangle extruded up from height base, as the product kind; answers its number."""
        rows.extend([
            "#%d=IFCCARTESIANPOINT((%s,%s));" % (n, number(centre[0]), number(centre[1])),
            "#%d=IFCAXIS2PLACEMENT2D(#%d,$);" % (n + 1, n),
            "#%d=IFCRECTANGLEPROFILEDEF(.AREA.,$,#%d,%s,%s);" % (n + 2, n + 1, number(size[0]),
                                                                number(size[1])),
            "#%d=IFCCARTESIANPOINT((0.,0.,%s));" % (n + 3, number(base)),
            "#%d=IFCAXIS2PLACEMENT3D(#%d,$,$);" % (n + 4, n + 3),
            "#%d=IFCEXTRUDEDAREASOLID(#%d,#%d,#9,%s);" % (n + 5, n + 2, n + 4, number(depth)),
            "#%d=IFCSHAPEREPRESENTATION(#12,'Body','SweptSolid',(#%d));" % (n + 6, n + 5),
            "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));" % (n + 7, n + 6),
            "#%d=IFCLOCALPLACEMENT(#20,#11);" % (n + 8),
            "#%d=%s('%s',#5,'%s',$,$,#%d,#%d,$%s);" % (n + 9, kind, next(ids), name, n + 8,
                                                      n + 7, extra)])
        return n + 9

    wall = extruded(30, "IFCWALLSTANDARDCASE", "Wall", (2000, 100), (4000, 200), 3000, 0)
    slab = extruded(50, "IFCSLAB", "Slab", (2500, 1500), (5000, 3000), 200, -200, ",.FLOOR.")
    rows.append("#70=IFCRELCONTAINEDINSPATIALSTRUCTURE('%s',#5,$,$,(#%d,#%d),#21);"
                % (next(ids), wall, slab))
    return write(path, "ISO-10303-21;\nHEADER;\n"
                 "FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                 "FILE_NAME('wall-and-slab.ifc','2026-01-01T00:00:00',(''),(''),'mivo tests',"
                 "'mivo tests','');\n"
                 "FILE_SCHEMA(('%s'));\nENDSEC;\nDATA;\n%s\nENDSEC;\nEND-ISO-10303-21;\n"
                 % (schema, "\n".join(rows)))


def cube_obj(last_line_end=True, last=None):
    """The unit cube's 12 triangles as OBJ text; last, when given, replaces its last face."""
    points, triangles = unit_cube()
    lines = ["v %g %g %g" % p for p in points]
    lines += ["f %d %d %d" % tuple(i + 1 for i in t) for t in triangles]
    if last is not None:
        lines[-1] = last
    return "\n".join(lines) + ("\n" if last_line_end else "")


def gltf_with_buffer_file(path, buffer_uri):
    """A one-triangle glTF whose buffer is a file of its own at buffer_uri, relative to path's
    folder; the buffer's bytes are written there. Answers the model's path."""
    write_gltf(path, [], [[TRIANGLE]], [{"name": "Tri", "mesh": 0}], [0])
    with open(path) as source:
        doc = json.load(source)
    data = base64.b64decode(doc["buffers"][0]["uri"].split(",", 1)[1])
    doc["buffers"][0]["uri"] = buffer_uri
    target = os.path.join(os.path.dirname(path), buffer_uri)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as out:
        out.write(data)
    return write(path, json.dumps(doc))


def peak_megabytes(*args):
    """The tool run in a process of its own: its result, and the largest resident size that it
    or any process it started reached."""
    script = ("import resource, subprocess, sys\n"
              "r = subprocess.run(sys.argv[1:], capture_output=True, text=True)\n"
              "sys.stderr.write(r.stderr)\n"
              "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)\n"
              "sys.exit(r.returncode)\n")
    result = subprocess.run([sys.executable, "-c", script, fixtures.TOOL, *args],
                            capture_output=True, text=True, timeout=120)
    return result, int(result.stdout)


class Case:
    """One file and what converting it must give: facets written (and the warnings said), or
    one error line holding error. absent: text that no message may hold."""

    def __init__(self, name, make, args=(), facets=None, said=(), error=None, absent=()):
        self.name, self.make, self.args = name, make, list(args)
        self.facets, self.said, self.error, self.absent = facets, said, error, absent


def cases(d):
    """The table: each case's file is written into directory d when its make is called."""
    def at(name):
        return os.path.join(d, name)

    def points_gltf(points, nodes=None):
        return lambda: write_gltf(at("numbers.gltf"), [], [[(points, [(0, 1, 2)], None)]],
                                  nodes or [{"mesh": 0}], [0])

    huge = [(0, 0, 0), (1e36, 0, 0), (0, 1, 0)]
    cube = unit_cube()
    return [
        # Exchange structures go by their schema, whatever their name says.
        Case("IFC", lambda: write_ifc(at("house.ifc")), ["--units", "mm"], 24,
             ["units: model unit 1 m, written in mm (x1000)"]),
        Case("IFC named like STEP", lambda: write_ifc(at("house.stp")), [], 24),
        Case("IFC4", lambda: write_ifc(at("house4.ifc"), schema="IFC4"), [], 24),
        # OBJ: a last line without a line end is whole; only a statement cut short is a cut.
        Case("OBJ with a final line end", lambda: write(at("a.obj"), cube_obj()), [], 12),
        Case("OBJ without a final line end", lambda: write(at("b.obj"), cube_obj(False)), [],
             12, absent=["cut short"]),
        Case("OBJ ending in a comment", lambda: write(at("c.obj"), cube_obj() + "# end"), [],
             12, absent=["cut short"]),
        Case("OBJ cut in a face", lambda: write(at("d.obj"), cube_obj(False, "f 1 2")), [], 11,
             ["seems cut short"]),
        Case("OBJ cut in a corner", lambda: write(at("e.obj"), cube_obj(False, "f 1 2 3/")),
             [], 11, ["seems cut short"]),
        Case("OBJ cut in a number", lambda: write(at("f.obj"), cube_obj(False) + "\nv 1 2 3e"),
             [], 12, ["seems cut short"]),
        Case("OBJ cut in a keyword", lambda: write(at("g.obj"), cube_obj(True) + "usem"), [],
             12, ["seems cut short"]),
        # One flawed element is left out or mended, the rest converted.
        Case("STL with an empty solid",
             lambda: write(at("empty-solid.stl"),
                           "solid emptySolid\nendsolid emptySolid\nsolid real\n"
                           " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                           "   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\n"
                           "endsolid real\n"),
             [], 1, ['warning: mesh "emptySolid" has no vertices or faces: left out']),
        Case("glTF with a NUL in a name",
             lambda: write_gltf(at("nul.gltf"), [], [[TRIANGLE], [TRIANGLE]],
                                [{"name": "Bad\0name", "mesh": 0}, {"name": "Good", "mesh": 1}],
                                [0, 1]),
             ["--check"], 2,
             ['warning: node "Bad\\x00name" has an invalid name', "check Good: 1 facet"]),
        # Nothing to write: the error says why.
        Case("every corner infinite",
             lambda: write_gltf(at("inf.gltf"), [],
                                [[([(0, 0, 0), (float("inf"), 0, 0), (0, 1, 0)], [(0, 1, 2)],
                                   None)]], [{"mesh": 0}], [0]),
             error="has no triangles to write: every facet has a corner that is not finite"),
        Case("lines only", lambda: write(at("lines.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n"),
             error="has no triangles to write: the file holds only lines and points"),
        Case("points only", lambda: write(at("points.obj"), "v 0 0 0\nv 1 0 0\n"),
             error="has no triangles to write: no mesh has triangles"),
        # Numbers: no scaling makes a corner infinite in the file.
        Case("--units beyond float", points_gltf(huge), ["--units", "mm"], 0,
             error="every facet has a corner that is not finite"),
        Case("nested scales beyond float",
             points_gltf([(0, 0, 0), (1, 0, 0), (0, 1, 0)],
                         [{"scale": [1e38] * 3, "children": [1]}, {"scale": [10] * 3, "mesh": 0}]),
             error="every facet has a corner that is not finite"),
        Case("Collada unit -1",
             lambda: write(at("m.dae"), open(write_centimetre_collada(at("cm.dae"))).read()
                           .replace('meter="0.01"', 'meter="-1"')),
             error='its unit is <unit meter="-1">: a unit must be a positive length'),
        Case("Collada unit 0",
             lambda: write(at("z.dae"), open(write_centimetre_collada(at("cm.dae"))).read()
                           .replace('meter="0.01"', 'meter="0"')),
             error='its unit is <unit meter="0">: a unit must be a positive length'),
        Case("Collada unit with a decimal comma",
             lambda: write(at("comma.dae"), open(write_centimetre_collada(at("cm.dae"))).read()
                           .replace('meter="0.01"', 'meter="0,01"')),
             ["--units", "mm"], 1, ["written in mm (x1000)"]),
        Case("OFF index out of range",
             lambda: write_off(at("bad.off"), cube[0], cube[1][:-1] + [(0, 1, 8)]),
             error="face 12 refers to vertex 8, but the file has 8 vertices"),
        # Control characters in names are shown escaped, never sent to the terminal.
        Case("escape in a part name",
             lambda: write_gltf(at("esc.gltf"), [], [[TRIANGLE]],
                                [{"name": "\x1b[31mRed\x1b[0m", "mesh": 0}], [0]),
             ["--check"], 1, ["check \\x1b[31mRed\\x1b[0m: 1 facet"], absent=["\x1b"]),
    ]


class WholeFiles(ToolTest):
    def test_each_case_is_converted_whole_or_refused_saying_why(self):
        for case in cases(self.dir):
            with self.subTest(case.name):
                output = os.path.join(self.out, "x.stl")
                if os.path.exists(output):
                    os.unlink(output)
                result = run(*case.args, case.make(), output)
                for text in case.absent:
                    self.assertNotIn(text, result.stderr)
                if case.error:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertRegex(result.stderr, ONE_ERROR_LINE)
                    self.assertIn(case.error, result.stderr)
                    self.assertFalse(os.path.exists(output))
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(geometry(output)), case.facets, result.stderr)
                for text in case.said:
                    self.assertIn(text, result.stderr)

    def test_ifc_keeps_its_declared_unit_and_its_z_up(self):
        millimetres = write_ifc(os.path.join(self.dir, "mm.ifc"))
        metres = write_ifc(os.path.join(self.dir, "m.ifc"), unit_prefix=None)
        output = os.path.join(self.out, "x.stl")
        # Wall and slab together: 5 x 3 x 3.2 m, the slab's top at height 0.
        for source, units, scale in [(millimetres, "m", 1), (millimetres, "mm", 1000),
                                     (metres, "m", 1000)]:
            self.translate("--units", units, source, output)
            m = geometry(output)
            np.testing.assert_allclose(m.min_, np.array([0, 0, -0.2]) * scale,
                                       atol=1e-6 * scale)
            np.testing.assert_allclose(m.max_, np.array([5, 3, 3]) * scale, rtol=1e-6)
        # --up z changes nothing: the file is Z up; --up y turns its height into y.
        self.translate("--units", "m", "--up", "y", millimetres, output)
        np.testing.assert_allclose(geometry(output).max_[1], 3, rtol=1e-6)

    def test_a_step_file_is_read_as_step_whatever_its_name(self):
        sample = os.path.join(os.path.dirname(fixtures.TOOL), "mivo-make-cad-sample")
        step = os.path.join(self.dir, "lamp.step")
        subprocess.run([sample, step], check=True, capture_output=True, timeout=60)
        renamed = shutil.copy(step, os.path.join(self.dir, "lamp.ifc"))
        output = os.path.join(self.out, "x.stl")
        reports = [self.translate(path, output) for path in (step, renamed)]
        for report in reports:
            self.assertIn("deviation: max", report)  # the STEP reader measures what it meshed
        self.assertEqual(reports[0].split("\n")[-3:-2], reports[1].split("\n")[-3:-2])

    def test_debian_models_of_each_case_convert_whole(self):
        if not os.path.isdir(DEBIAN_MODELS):
            self.skipTest("Debian's assimp-testmodels are not installed")
        output = os.path.join(self.out, "x.stl")
        for model, facets in [("IFC/AC14-FZK-Haus.ifc", 35906),
                              ("OBJ/box_without_lineending.obj", 12),
                              ("STL/triangle_with_empty_solid.stl", 1)]:
            with self.subTest(model):
                report = self.translate(os.path.join(DEBIAN_MODELS, model), output)
                self.assertNotIn("cut short", report)
                self.assertEqual(len(geometry(output)), facets)


class References(ToolTest):
    """A model reads only files in its own folder or below it."""

    def test_references_outside_the_folder_are_refused_and_never_quoted(self):
        model = os.path.join(self.dir, "model")
        os.mkdir(model)
        secret = write(os.path.join(self.dir, "secret.mtl"), "newmtl red\nKd 1 0 0\nSECRET\n")
        os.symlink(self.dir, os.path.join(model, "up"))
        write(os.path.join(model, "inside.mtl"), "newmtl red\nKd 1 0 0\n")
        os.mkdir(os.path.join(model, "sub"))
        triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n"
        # The importer puts the model's folder before a name, also before an absolute one,
        # unless the model is named without a folder.
        outside = [
            ("OBJ by a relative name", "x.obj", "mtllib ../secret.mtl\n", "../secret.mtl", None),
            ("OBJ by an absolute name", "y.obj", "mtllib %s\n" % secret, secret, model),
            ("OBJ through a link", "z.obj", "mtllib up/secret.mtl\n", "up/secret.mtl", None),
        ]
        output = os.path.join(self.out, "x.stl")
        for case, name, head, reference, folder in outside:
            with self.subTest(case):
                source = write(os.path.join(model, name), head + triangle)
                if folder:
                    source = name
                if os.path.exists(output):
                    os.unlink(output)
                result = run(source, output, cwd=folder)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr, ONE_ERROR_LINE)
                self.assertIn("refers to a file outside its folder", result.stderr)
                self.assertIn(reference, result.stderr)
                self.assertIn("--allow-outside-references", result.stderr)
                self.assertNotIn("SECRET", result.stderr)
                self.assertFalse(os.path.exists(output))
                result = run("--allow-outside-references", source, output, cwd=folder)
                self.assertEqual(result.returncode, 0, result.stderr)
        gltf = gltf_with_buffer_file(os.path.join(model, "far.gltf"), "../far/tri.bin")
        result = run(gltf, output)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('refers to a file outside its folder: "', result.stderr)
        self.assertIn('far/tri.bin"', result.stderr)
        self.translate("--allow-outside-references", gltf, output)
        self.assertEqual(len(geometry(output)), 1)
        # Inside the folder and below it, references are read as ever.
        inside = write(os.path.join(model, "in.obj"), "mtllib inside.mtl\n" + triangle)
        self.translate(inside, output)
        near = gltf_with_buffer_file(os.path.join(model, "near.gltf"), "sub/tri.bin")
        self.translate(near, output)
        self.assertEqual(len(geometry(output)), 1)


class HugeFile(ToolTest):
    def test_a_sparse_gigabyte_without_a_line_end_costs_no_more_than_the_limit(self):
        # The format check reads a bounded beginning of the file; the reader is held to
        # --max-memory. Each name goes another way: by content, STEP, PLY, IFC.
        for name in ("huge", "huge.step", "huge.ply", "huge.ifc"):
            with self.subTest(name):
                path = os.path.join(self.dir, name)
                with open(path, "wb") as out:
                    out.truncate(1 << 30)
                result, peak = peak_megabytes("--max-memory", "100M", path,
                                              os.path.join(self.out, "x.stl"))
                os.unlink(path)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr, ONE_ERROR_LINE)
                self.assertLess(peak, 300, result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    fixtures.TOOL = os.path.abspath(sys.argv.pop(1))
    # Open CASCADE's own leaks, which a sanitizer build would report at exit.
    os.environ.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(
        fixtures.REPO, "translate", "occt", "tests", "lsan-occt.supp"))
    unittest.main(verbosity=2)
