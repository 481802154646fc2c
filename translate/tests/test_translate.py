#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of mivo-translate on what it writes: geometry, colours, units, axes, the
summary and the checks, each output read back by readers we did not write.

Usage: /usr/bin/python3 test_translate.py PATH/TO/mivo-translate [unittest options]
"""

import os
import re
import stat

import numpy as np

import fixtures
from fixtures import (BLUE, GREEN, GREY, RED, YELLOW, ToolTest, colors, geometry, level,
                      normal_volume,
                      run, total_area, unit_cube, write, write_3mf, write_centimetre_collada,
                      write_gltf, write_hierarchy_gltf, write_parts_gltf, write_parts_obj,
                      write_ply, write_polygons_obj)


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

class Colors(ToolTest):
    """Every facet in the colour it was meant to have, as three.js reads it: readers give a
    facet without a colour of its own the header's colour."""

    def test_parts_and_facets_in_their_intended_colours(self):
        red, blue = [1, 0, 0, 1], [0, 0, 1, 1]
        first_uncoloured = [("Plain", None, 0, 1), ("Red", red, 3, 2), ("Blue", blue, 6, 1)]
        first_red = [("Red", red, 0, 1), ("Plain", None, 3, 2)]
        majority = [("Red", red, 0, 1), ("Blue", blue, 3, 3)]
        # model, options, file -> (header colour or None, facet colours)
        cases = [
            (first_uncoloured, [], "m.stl", (RED, [GREY] * 12 + [RED] * 24 +
                                             [BLUE] * 12)),
            (first_red, [], "m.stl", (GREY, [RED] * 12 + [GREY] * 24)),
            (majority, [], "m.stl", (BLUE, [RED] * 12 + [BLUE] * 36)),
            (first_red, ["--per-part"], "m_Red.stl", (RED, [RED] * 12)),
            (first_red, ["--per-part"], "m_Plain.stl", (None, None)),
            (first_uncoloured, ["--per-part"], "m_Plain.stl", (None, None)),
            (first_uncoloured, ["--per-part"], "m_Blue.stl", (BLUE, [BLUE] * 12)),
        ]
        for number, (parts, options, name, (header, facets)) in enumerate(cases):
            source = write_parts_gltf(os.path.join(self.dir, "m%d.gltf" % number), parts)
            self.translate(*options, source, os.path.join(self.out, "m.stl"))
            read = colors(os.path.join(self.out, name))
            if header is None:
                self.assertFalse(read["hasColors"], (number, name))
            else:
                self.assertTrue(read["hasColors"], (number, name))
                np.testing.assert_allclose(read["defaultColor"][:3], [level(c) for c in header],
                                           atol=0.02, err_msg=str((number, name)))
                self.assertColors(read["faceColors"], facets)
            for leftover in os.listdir(self.out):
                os.unlink(os.path.join(self.out, leftover))

    def test_vertex_colours_become_facet_colours_the_mean_of_the_corners(self):
        # Two triangles sharing an edge: corners red, green, blue and white.
        points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
        triangles = [(0, 1, 2), (1, 3, 2)]
        rgb = [RED, GREEN, BLUE, (1, 1, 1)]
        means = [tuple(sum(rgb[i][k] for i in t) / 3 for k in range(3)) for t in triangles]
        ply = write_ply(os.path.join(self.dir, "scan.ply"), points, triangles,
                        [[255 * c for c in color] for color in rgb])
        ascii_ply = write_ply(os.path.join(self.dir, "scan-ascii.ply"), points, triangles,
                              [[255 * c for c in color] for color in rgb], binary=False)
        gltf = write_gltf(os.path.join(self.dir, "scan.gltf"), [],
                          [[(points, triangles, None, rgb)]], [{"mesh": 0}], [0])
        # A material colour of its own wins over the vertices'.
        painted = write_gltf(os.path.join(self.dir, "painted.gltf"), [("Green", [0, 1, 0, 1])],
                             [[(points, triangles, 0, rgb)]], [{"mesh": 0}], [0])
        for source, expected in ((ply, means), (ascii_ply, means), (gltf, means),
                                 (painted, [GREEN, GREEN])):
            path = os.path.join(self.out, "scan.stl")
            self.translate(source, path)
            self.assertColors(colors(path)["faceColors"], expected)


class Units(ToolTest):
    def test_the_unit_a_3mf_states_or_millimetres_and_model_units_overriding_it(self):
        points, triangles = unit_cube()
        points = [tuple(10 * c for c in p) for p in points]  # 10 units a side
        inches = write_3mf(os.path.join(self.dir, "inches.3mf"), points, triangles, "inch")
        plain = write_3mf(os.path.join(self.dir, "plain.3mf"), points, triangles)
        centimetres = write_3mf(os.path.join(self.dir, "cm.3mf"), points, triangles, "centimeter")
        obj = write(os.path.join(self.dir, "cube.obj"),
                    "".join("v %g %g %g\n" % p for p in points) +
                    "".join("f %d %d %d\n" % tuple(i + 1 for i in t) for t in triangles))
        cases = [(inches, ["--units", "mm"], 254), (plain, ["--units", "mm"], 10),
                 (plain, ["--units", "cm"], 1), (centimetres, ["--units", "in"], 100 / 25.4),
                 (inches, ["--units", "mm", "--model-units", "cm"], 100),
                 (obj, ["--units", "mm", "--model-units", "in"], 254),
                 (obj, ["--units", "mm"], 10)]  # no unit stated: taken as given
        for source, options, side in cases:
            path = os.path.join(self.out, "cube.stl")
            report = self.translate(*options, source, path)
            extent = geometry(path).max_ - geometry(path).min_
            np.testing.assert_allclose(extent, [side] * 3, rtol=1e-6, err_msg=str(options))
            self.assertRegex(report, r"\Aunits: ", options)


class Axes(ToolTest):
    def test_up_turns_the_model_so_that_its_up_axis_lands_where_asked(self):
        # A column 1 x 5 x 2, tallest along y: glTF's up.
        points, triangles = unit_cube()
        column = [(x, 5 * y, 2 * z) for x, y, z in points]
        gltf = write_gltf(os.path.join(self.dir, "column.gltf"), [],
                          [[(column, triangles, None)]], [{"mesh": 0}], [0])
        obj = write(os.path.join(self.dir, "column.obj"),
                    "".join("v %g %g %g\n" % p for p in column) +
                    "".join("f %d %d %d\n" % tuple(i + 1 for i in t) for t in triangles))
        cases = [(gltf, [], [1, 5, 2]), (gltf, ["--up", "z"], [1, 2, 5]),
                 (gltf, ["--up", "y"], [1, 5, 2]), (obj, ["--up", "z"], [1, 5, 2]),
                 (obj, ["--up", "z", "--model-up", "y"], [1, 2, 5]),
                 (obj, ["--up", "z", "--model-up", "-y"], [1, 2, 5]),
                 (obj, ["--up", "y", "--model-up", "x"], [5, 1, 2])]
        for source, options, extent in cases:
            path = os.path.join(self.out, "column.stl")
            self.translate(*options, source, path)
            m = geometry(path)
            np.testing.assert_allclose(m.max_ - m.min_, extent, atol=1e-6, err_msg=str(options))
            # Turned, never mirrored: the corners still wind outwards.
            self.assertAlmostEqual(m.get_mass_properties()[0], 10, places=4, msg=options)
            self.assertAlmostEqual(normal_volume(m), 10, places=4, msg=options)

    def test_collada_states_its_up_axis(self):
        # The triangle (0 0 0) (1 0 0) (0 1 1), in centimetres.
        for up, options, corner in (("Z_UP", ["--up", "z"], [0, 1, 1]),
                                    ("Y_UP", ["--up", "z"], [0, -1, 1]),
                                    ("Y_UP", [], [0, 1, 1]), ("Z_UP", ["--up", "y"], [0, 1, -1])):
            source = write_centimetre_collada(os.path.join(self.dir, up + ".dae"), up)
            path = os.path.join(self.out, "tri.stl")
            report = self.translate("--units", "cm", *options, source, path)
            np.testing.assert_allclose(geometry(path).vectors[0][2], corner, atol=1e-6,
                                       err_msg=str((up, options)))
            if options:
                self.assertIn("axes: model %s up, written %s up" % (up[0].lower(), options[1]),
                              report)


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
                 ([no_faces, out], "has no triangles to write: no mesh has triangles"),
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
        for option, pattern in (("--help", r"\AUsage: mivo-translate \[options\] INPUT OUTPUT.stl\n"),
                                ("--version", r"\Amivo-translate \d+\.\d+\.\d+\nassimp \d+\.\d+\.\d+\n"
                                              r"Open CASCADE \d+\.\d+\.\d+\n"
                                              # what the kernel (or build) does not offer
                                              r"(confinement: [^\n]+\n)?\Z")):
            result = run(option)
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertRegex(result.stdout, pattern, option)




class Summary(ToolTest):
    def test_what_was_left_out_is_said_on_standard_error(self):
        # A wire object of its own, and a line and a point among the facets of another.
        lines = write(os.path.join(self.dir, "wire.obj"),
                      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\no Wire\nl 1 4\n"
                      "o Face\nf 1 2 3\nl 2 4\np 4\n")
        inf = float("inf")
        infinite = write_gltf(os.path.join(self.dir, "inf.gltf"), [], [[(
            [(0, 0, 0), (1, 0, 0), (0, 1, 0), (inf, 0, 0)], [(0, 1, 2), (0, 1, 3), (3, 1, 2)],
            None)]], [{"mesh": 0}], [0])
        polygons = write_polygons_obj(os.path.join(self.dir, "poly.obj"))
        cases = [([lines], 1, "left out: 2 lines and 1 point: STL holds only facets"),
                 ([infinite], 1, "left out: 2 facets with a corner at an infinite or undefined "
                                 "position"),
                 (["--no-tessellation", polygons], 1, "left out: 2 polygons of more than three "
                  "corners, which STL does not hold (--no-tessellation keeps them whole)")]
        for args, facets, line in cases:
            path = os.path.join(self.out, "x.stl")
            report = self.translate(*args, path)
            self.assertIn(line + "\n", report, args)
            m = geometry(path)
            self.assertEqual(len(m), facets, args)
            self.assertTrue(np.isfinite(m.vectors).all(), args)
            self.assertEqual(self.translate("-q", *args, path), "", args)

    def test_check_tells_closed_open_and_crowded_parts_with_their_volume(self):
        points, triangles = unit_cube()
        box = [(2 * x, 2 * y, 2 * z) for x, y, z in points]  # volume 8
        # Two cubes that share one edge: four facets meet there.
        pair = box + [(x + 2, y + 2, z) for x, y, z in box]
        pair_triangles = triangles + [tuple(i + 8 for i in t) for t in triangles]
        cases = [("Closed", box, triangles, "12 facets, closed, volume 8 model units^3"),
                 ("Open", box, triangles[1:], "11 facets, not closed, 3 open edges, volume"),
                 ("Pair", pair, pair_triangles,
                  "24 facets, not closed, 1 edge shared by more than two facets, volume 16")]
        nodes, meshes = [], []
        for name, p, t, _ in cases:
            meshes.append([(p, t, None)])
            nodes.append({"name": name, "mesh": len(meshes) - 1})
        source = write_gltf(os.path.join(self.dir, "parts.obj.gltf"), [], meshes, nodes,
                            list(range(len(nodes))))
        for options in ([], ["--ascii"], ["--per-part"]):
            report = self.translate("--check", *options, source, os.path.join(self.out, "p.stl"))
            for name, _, _, line in cases:
                # A part's file names it where each part has one, in the order written.
                shown = name
                if options == ["--per-part"]:
                    shown = os.path.join(self.out, "p_%s.stl" % name)
                    self.assertLess(report.index("wrote " + shown), report.index("check " + shown))
                self.assertIn("check %s: %s" % (shown, line.replace("model units", "m")), report,
                              options)
        report = self.translate("--check", "--units", "mm", source, os.path.join(self.out, "p.stl"))
        self.assertIn("check Closed: 12 facets, closed, volume 8e+09 mm^3", report)

if __name__ == "__main__":
    fixtures.main(__doc__)
