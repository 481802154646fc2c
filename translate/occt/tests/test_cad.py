#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the CAD reader: STEP, IGES and BREP models that our own generator writes
with Open CASCADE (mivo-make-cad-models), translated by the built tool, and what it wrote read
back with readers we did not write (numpy-stl for geometry, three.js for colours) and held
against the exact shapes: the analytic sphere and cylinder, a block in inches.

Usage: /usr/bin/python3 test_cad.py PATH/TO/mivo-translate PATH/TO/mivo-make-cad-models
       [unittest options]
"""

import math
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tests"))
import fixtures  # noqa: E402
from fixtures import BLUE, GREEN, RED, ToolTest, colors, geometry, run  # noqa: E402

MODELS = None  # the directory the generator wrote, shared by every test
GREY = (0.5, 0.5, 0.5)

# The generator's shapes: a sphere of radius 10 about (5, -3, 2), a cylinder of radius 5 on the
# z axis from 0 to 20.
SPHERE_CENTRE, SPHERE_RADIUS = np.array([5.0, -3.0, 2.0]), 10.0
CYLINDER_RADIUS, CYLINDER_HEIGHT = 5.0, 20.0
# float32 positions of numbers up to about 20 are this close to the doubles they stand for.
ROUNDING = 1e-5


# ---- geometry of what was written, independent of the mesher ----------------------------------

def corners(m):
    return m.vectors.astype(np.float64)


def nearest_on_triangles(p, t):
    """The distance from point p to the nearest point of each triangle t[i] (n x 3 x 3)."""
    a, b, c = t[:, 0], t[:, 1], t[:, 2]
    normal = np.cross(b - a, c - a)
    area2 = np.einsum("ij,ij->i", normal, normal)
    inside = area2 > 0
    for x, y in ((a, b), (b, c), (c, a)):
        inside &= np.einsum("ij,ij->i", np.cross(y - x, p - x), normal) >= 0
    with np.errstate(divide="ignore", invalid="ignore"):
        plane = np.abs(np.einsum("ij,ij->i", p - a, normal)) / np.sqrt(area2)

    def segment(x, y):
        d = y - x
        length2 = np.einsum("ij,ij->i", d, d)
        with np.errstate(divide="ignore", invalid="ignore"):
            s = np.where(length2 > 0, np.einsum("ij,ij->i", p - x, d) / length2, 0.0)
        s = np.clip(s, 0.0, 1.0)
        return np.linalg.norm(x + d * s[:, None] - p, axis=1)

    edges = np.minimum(np.minimum(segment(a, b), segment(b, c)), segment(c, a))
    return np.where(inside, plane, edges)


def sphere_deviation(m):
    """How far the facets lie from the sphere at most: the distance from the centre is convex
    over a facet, smallest at its nearest point, largest at a corner."""
    t = corners(m)
    nearest = nearest_on_triangles(SPHERE_CENTRE, t)
    farthest = np.linalg.norm(t - SPHERE_CENTRE, axis=2).max(axis=1)
    return float(np.max(np.maximum(SPHERE_RADIUS - nearest, farthest - SPHERE_RADIUS)))


def cylinder_deviation(m):
    """The same for the cylinder: its side through the distance from the axis, seen along it;
    facets with every corner on a cap through their height."""
    t = corners(m)
    z = t[:, :, 2]
    on_cap = np.all(np.abs(z) < ROUNDING, axis=1) | np.all(np.abs(z - CYLINDER_HEIGHT) < ROUNDING,
                                                           axis=1)
    caps = np.minimum(np.abs(z), np.abs(z - CYLINDER_HEIGHT)).max(axis=1)[on_cap]
    across = t[~on_cap].copy()
    across[:, :, 2] = 0
    nearest = nearest_on_triangles(np.zeros(3), across)
    farthest = np.linalg.norm(across, axis=2).max(axis=1)
    side = np.maximum(CYLINDER_RADIUS - nearest, farthest - CYLINDER_RADIUS)
    return float(max(caps.max(initial=0.0), side.max(initial=0.0)))


SHAPES = {
    "sphere": (sphere_deviation, 4 / 3 * math.pi * SPHERE_RADIUS ** 3,
               4 * math.pi * SPHERE_RADIUS ** 2),
    "cylinder": (cylinder_deviation, math.pi * CYLINDER_RADIUS ** 2 * CYLINDER_HEIGHT,
                 2 * math.pi * CYLINDER_RADIUS * (CYLINDER_RADIUS + CYLINDER_HEIGHT)),
}


def edge_uses(m):
    """How many facets use each edge, corners matched by their float32 positions."""
    points = m.vectors.reshape(-1, 3)
    _, ids = np.unique(points.view(np.dtype((np.void, 12))), return_inverse=True)
    ids = ids.reshape(-1, 3)
    edges = np.sort(np.concatenate([ids[:, [0, 1]], ids[:, [1, 2]], ids[:, [2, 0]]]), axis=1)
    _, counts = np.unique(edges, axis=0, return_counts=True)
    return counts


def is_closed(m):
    return bool(np.all(edge_uses(m) == 2))


def winding_volume(m):
    """Volume by the corners' winding: positive when they wind counter-clockwise seen from outside."""
    t = corners(m)
    return float(np.einsum("ij,ij->i", t[:, 0], np.cross(t[:, 1], t[:, 2])).sum() / 6)


def longest_edge(m):
    t = corners(m)
    return float(max(np.linalg.norm(t[:, i] - t[:, (i + 1) % 3], axis=1).max() for i in range(3)))


def reported_deviation(report):
    found = re.search(r"^deviation: max (\S+) of tolerance (\S+)$", report, re.M)
    return float(found.group(1)), float(found.group(2))


def model(name):
    return os.path.join(MODELS, name)


# ---- tests ----------------------------------------------------------------------------------

class Tolerance(ToolTest):
    def test_every_facet_lies_within_the_tolerance_of_the_exact_surface(self):
        # Open CASCADE's mesher alone leaves the sphere's facets up to 1.6 times the deflection
        # off at 0.1.
        for fmt in ("step", "iges", "brep"):
            for shape, (deviation, volume, area) in SHAPES.items():
                for tolerance in (0.1, 0.01):
                    with self.subTest(fmt=fmt, shape=shape, tolerance=tolerance):
                        out = os.path.join(self.out, "%s-%s-%g.stl" % (shape, fmt, tolerance))
                        report = self.translate("--tolerance", str(tolerance),
                                                model("%s.%s" % (shape, fmt)), out)
                        m = geometry(out)
                        measured = deviation(m)
                        self.assertLessEqual(measured, tolerance + ROUNDING)
                        said, asked = reported_deviation(report)
                        self.assertEqual(asked, tolerance)
                        self.assertLessEqual(said, tolerance)
                        self.assertAlmostEqual(said, measured, delta=0.01 * tolerance + ROUNDING)
                        self.assertTrue(is_closed(m))
                        self.assertGreater(winding_volume(m), 0)
                        self.assertLessEqual(abs(winding_volume(m) - volume), area * tolerance)

    def test_facets_multiply_as_the_tolerances_shrink(self):
        def facets(*args):
            out = os.path.join(self.out, "x.stl")
            self.translate(*args, model("cylinder.step"), out)
            return len(geometry(out))
        by_distance = [facets("--tolerance", str(t), "--normal-tolerance", "90")
                       for t in (0.5, 0.1, 0.02)]
        by_angle = [facets("--tolerance", "0.5", "--normal-tolerance", str(a)) for a in (40, 15, 5)]
        for counts in (by_distance, by_angle):
            self.assertEqual(counts, sorted(set(counts)), counts)

    def test_a_tolerance_relative_to_the_model_is_a_share_of_its_diagonal(self):
        out = os.path.join(self.out, "x.stl")
        said, asked = reported_deviation(
            self.translate("--tolerance-relative", "0.003", model("sphere.step"), out))
        # The sphere's box is 20 wide each way; the reader's box may be a hair larger.
        self.assertAlmostEqual(asked, 0.003 * 20 * math.sqrt(3), delta=1e-3)
        self.assertLessEqual(sphere_deviation(geometry(out)), asked + ROUNDING)
        self.assertLessEqual(said, asked)

    def test_no_edge_is_longer_than_max_edge_and_the_solid_stays_closed(self):
        out = os.path.join(self.out, "x.stl")
        report = self.translate("--max-edge", "1.5", model("cylinder.step"), out)
        m = geometry(out)
        self.assertLessEqual(longest_edge(m), 1.5 + ROUNDING)
        self.assertTrue(is_closed(m))
        self.assertLessEqual(cylinder_deviation(m), 0.1 + ROUNDING)
        self.assertLessEqual(reported_deviation(report)[0], 0.1)


class FreeForm(ToolTest):
    def test_a_lofted_b_spline_solid_is_closed_and_within_the_tolerance_in_every_format(self):
        volumes = []
        for fmt in ("step", "iges", "brep"):
            with self.subTest(fmt=fmt):
                out = os.path.join(self.out, "loft-%s.stl" % fmt)
                said, asked = reported_deviation(self.translate(model("loft." + fmt), out))
                self.assertLessEqual(said, asked)
                m = geometry(out)
                self.assertTrue(is_closed(m))
                volumes.append(winding_volume(m))
        # The vase is 30 high and about 10 to 16 across: its volume is some thousands, the same
        # whichever file it came from, within its area times the tolerance.
        self.assertGreater(min(volumes), 5000)
        self.assertLess(max(volumes) - min(volumes), 2500 * 0.1)


def refusal(result):
    """The estimate and the tolerances that a refusal by the facet budget names."""
    found = re.search(r'would need about (\S+) million facets at tolerance (\S+), more than '
                      r'--max-facets (\d+) allows: --tolerance (\S+) or --tolerance-relative (\S+) '
                      r'fits it', result.stderr)
    return found and (float(found.group(1)) * 1e6, float(found.group(2)), int(found.group(3)),
                      found.group(4), found.group(5))


class FacetBudget(ToolTest):
    def test_a_face_over_the_budget_is_refused_before_meshing_with_a_tolerance_that_fits(self):
        out = os.path.join(self.out, "x.stl")
        # The default budget, 10 million, at a fine tolerance.
        result = run("--tolerance", "0.0001", model("wavy.brep"), out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        estimate, tolerance, budget, _, _ = refusal(result)
        self.assertGreater(estimate, budget)
        self.assertEqual((tolerance, budget), (0.0001, 10000000))
        self.assertFalse(os.path.exists(out))
        # A small budget: each tolerance it names converts the face within it.
        result = run("--tolerance", "0.001", "--max-facets", "20000", model("wavy.brep"), out)
        _, _, budget, absolute, relative = refusal(result)
        for option, value in (("--tolerance", absolute), ("--tolerance-relative", relative)):
            with self.subTest(option=option):
                report = self.translate(option, value, "--max-facets", "20000",
                                        model("wavy.brep"), out)
                said, asked = reported_deviation(report)
                self.assertLessEqual(said, asked)
                self.assertLess(asked, 0.5)
                self.assertLessEqual(len(geometry(out)), budget)
                # And it is the smallest that does, as far as its two digits go.
                smaller = run(option, "%.2g" % (float(value) * 0.8), "--max-facets", "20000",
                              model("wavy.brep"), out)
                self.assertEqual(smaller.returncode, 1, smaller.stderr)
                self.assertIn("--max-facets 20000 allows", smaller.stderr)

    def test_no_limit_and_the_angle_alone_over_the_budget(self):
        out = os.path.join(self.out, "x.stl")
        result = run("--max-facets", "10", model("sphere.step"), out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("no tolerance fits it at --normal-tolerance 15", result.stderr)
        # Without a budget, memory is the limit, and its message names what needs less.
        result = run("--tolerance", "0.001", "--max-facets", "0", "--max-memory", "150M",
                     model("wavy.brep"), out)
        self.assertEqual(result.returncode, 1, result.stderr)
        for option in ("--max-memory", "--tolerance", "--tolerance-relative", "--max-facets"):
            self.assertIn(option, result.stderr)
        self.translate("--max-facets", "0", model("sphere.step"), out)
        self.assertGreater(len(geometry(out)), 10)
        for value in ("-1", "x", "", "1e6"):
            with self.subTest(value=value):
                result = run("--max-facets", value, model("sphere.step"), out)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("--max-facets", result.stderr)


class Misses(ToolTest):
    def test_faces_beyond_the_tolerance_are_warnings_naming_the_part_the_face_and_why(self):
        out = os.path.join(self.out, "x.stl")
        report = self.translate(model("off-edges.brep"), out)
        self.assertRegex(report, r"(?m)^warning: deviation: max 0\.5 of tolerance 0\.1$")
        self.assertIn('warning: part "off-edges": face 1 of 1 lies up to 0.5 off its surface, '
                      "beyond the tolerance 0.1: its edges lie up to 0.5 off it\n", report)
        self.assertEqual(run("-q", model("off-edges.brep"), out).stderr, "")
        # Checks that fail the run count it too: a closed box whose lid lies 0.5 above its edges.
        self.assertEqual(run("-q", "--fail-on-check", model("lid.brep"), out).returncode, 3)
        failing = run("-q", "--fail-on-check", model("off-edges.brep"), out)
        self.assertEqual(failing.returncode, 3, failing.stderr)
        self.assertIn("mivo-translate: check failed: deviation: max 0.5 of tolerance 0.1\n",
                      failing.stderr)
        self.assertEqual(run("-q", "--fail-on-check", model("loft.step"), out).returncode, 0)
        # Within the tolerance, no warning.
        self.assertNotIn("warning", self.translate(model("sphere.step"), out))


class Assemblies(ToolTest):
    def per_part(self, name, *args):
        directory = tempfile.mkdtemp(dir=self.out)
        self.translate("--per-part", *args, model(name), os.path.join(directory, "a.stl"))
        return {f[len("a_"):-len(".stl")]: os.path.join(directory, f)
                for f in os.listdir(directory)}

    def test_each_instance_is_a_closed_part_named_and_coloured_as_written(self):
        # Faces of their own colour win over the instance's, which wins over the part's.
        parts = self.per_part("assembly.step")
        self.assertEqual(sorted(parts), ["Base plate", "Left peg", "Mirror peg", "Right peg"])
        expected = {"Base plate": (GREY, GREY), "Left peg": (RED, BLUE), "Right peg": (GREEN, BLUE)}
        for name, path in parts.items():
            with self.subTest(part=name):
                m = geometry(path)
                self.assertTrue(is_closed(m))
                self.assertGreater(winding_volume(m), 0)
                read = colors(path)
                if name not in expected:
                    self.assertFalse(read["hasColors"])
                    continue
                side, top = expected[name]
                z = corners(m)[:, :, 2]
                on_top = np.all(z == z.max(), axis=1)
                self.assertAssembly(read, side, top, on_top)

    def assertAssembly(self, read, side, top, on_top):
        self.assertColors([c for c, t in zip(read["faceColors"], on_top) if not t],
                          [side] * int(np.sum(~on_top)))
        self.assertColors([c for c, t in zip(read["faceColors"], on_top) if t],
                          [top] * int(np.sum(on_top)))

    def test_instances_are_placed_and_the_mirrored_part_hangs_below_the_plate(self):
        parts = self.per_part("assembly.step")
        boxes = {name: (geometry(path).min_, geometry(path).max_) for name, path in parts.items()}
        np.testing.assert_allclose(boxes["Left peg"][0], [7, 7, 2], atol=ROUNDING)
        np.testing.assert_allclose(boxes["Right peg"][1], [33, 13, 12], atol=ROUNDING)
        np.testing.assert_allclose(boxes["Mirror peg"][0], [17, 7, -8], atol=ROUNDING)
        self.assertEqual(len(geometry(parts["Left peg"])), len(geometry(parts["Mirror peg"])))

    def test_one_file_holds_every_instance(self):
        out = os.path.join(self.out, "all.stl")
        self.translate(model("assembly.step"), out)
        parts = self.per_part("assembly.step")
        self.assertEqual(len(geometry(out)), sum(len(geometry(p)) for p in parts.values()))

    def test_parts_the_file_hides_are_left_out_and_named_unless_asked_for(self):
        # An invisible instance, an instance of an invisible part, a part on an invisible layer.
        directory = tempfile.mkdtemp(dir=self.out)
        report = self.translate("--per-part", model("hidden.step"),
                                os.path.join(directory, "a.stl"))
        self.assertIn('left out: 3 hidden parts ("Hidden peg", "Ghost box", "Layered box"), as the '
                      "file marks them (--include-hidden writes them)\n", report)
        self.assertEqual(sorted(os.listdir(directory)), ["a_Base plate.stl", "a_Shown peg.stl"])
        parts = self.per_part("hidden.step", "--include-hidden")
        self.assertEqual(sorted(parts), ["Base plate", "Ghost box", "Hidden peg", "Layered box",
                                         "Shown peg"])
        # One file: the hidden parts' facets are not in it either.
        out = os.path.join(self.out, "one.stl")
        self.translate(model("hidden.step"), out)
        self.assertEqual(len(geometry(out)), 12 + len(geometry(parts["Shown peg"])))

    def test_names_beyond_ascii_come_out_as_utf8_whether_written_so_or_escaped(self):
        escaped = os.path.join(self.dir, "escaped.step")
        with open(model("names.step"), encoding="utf-8") as f:
            text = f.read()
        # The same name in STEP's escapes: \X\ for a byte of ISO 8859-1, \X2\ for UCS-2.
        with open(escaped, "w", encoding="ascii") as f:
            f.write(text.replace("'Gehäuse 部品'", "'Geh\\X\\E4use \\X2\\90E854C1\\X0\\'"))
        for path in (model("names.step"), escaped):
            with self.subTest(path=path):
                directory = tempfile.mkdtemp(dir=self.out)
                report = self.translate("--per-part", path, os.path.join(directory, "a.stl"))
                self.assertEqual(os.listdir(directory), ["a_Gehäuse 部品.stl"])
                self.assertIn("a_Gehäuse 部品.stl (12 facets", report)

    def test_a_nested_occurrence_colours_one_screw_of_a_sub_assembly(self):
        # Left joint's bottom screw blue by its occurrence over the screw's red; Right joint's
        # green loses to the screw's nearer red.
        parts = self.per_part("screws.step")
        self.assertEqual(sorted(parts), ["Bottom screw", "Bottom screw_1", "Top screw",
                                         "Top screw_1"])
        for name, path in parts.items():
            with self.subTest(part=name):
                m = geometry(path)
                blue = name.startswith("Bottom") and m.min_[0] < 10
                expected = BLUE if blue else RED
                self.assertColors(colors(path)["faceColors"], [expected] * len(m))

    def test_iges_keeps_names_colours_and_closed_solids(self):
        parts = self.per_part("assembly.iges")
        for name in ("Base plate", "Left peg", "Right peg"):
            self.assertIn(name, parts)
        for path in parts.values():
            self.assertTrue(is_closed(geometry(path)))
        read = colors(parts["Right peg"])
        on_top = np.all(corners(geometry(parts["Right peg"]))[:, :, 2] == 12, axis=1)
        self.assertAssembly(read, GREEN, BLUE, on_top)

    def test_a_brep_compound_gives_a_part_for_each_solid_and_the_loose_faces(self):
        parts = self.per_part("compound.brep")
        self.assertEqual(sorted(parts), ["compound", "compound_1", "compound_2"])
        closed = sorted(is_closed(geometry(p)) for p in parts.values())
        self.assertEqual(closed, [False, True, True])


class Units(ToolTest):
    def box(self, *args):
        out = os.path.join(self.out, "x.stl")
        report = self.translate(*args, out)
        m = geometry(out)
        return m.min_, m.max_, report

    def test_inches_become_millimetres_exactly(self):
        for name in ("inch.step", "inch.iges"):
            with self.subTest(name=name):
                low, high, report = self.box("--units", "mm", model(name))
                self.assertEqual(low.tolist(), [0, 0, 0])
                self.assertEqual(high.tolist(), np.float32([25.4, 50.8, 76.2]).tolist())
                self.assertIn("units: model unit 0.0254 m, written in mm (x25.4)\n", report)
                self.assertTrue(is_closed(geometry(os.path.join(self.out, "x.stl"))))

    def test_the_declared_unit_is_reported_and_kept_without_units(self):
        low, high, report = self.box(model("inch.step"))
        self.assertEqual(high.tolist(), [1, 2, 3])
        self.assertIn("units: model unit 0.0254 m, written unconverted\n", report)

    def test_model_units_override_what_the_file_declares(self):
        low, high, report = self.box("--units", "mm", "--model-units", "cm", model("inch.step"))
        self.assertEqual(high.tolist(), [10, 20, 30])
        self.assertIn("model unit 0.01 m (--model-units)", report)
        low, high, report = self.box("--units", "mm", "--model-units", "in", model("sphere.brep"))
        np.testing.assert_allclose(high, (SPHERE_CENTRE + SPHERE_RADIUS) * 25.4, rtol=1e-6)

    def test_the_tolerance_is_in_the_unit_written(self):
        # 0.1 mm of a model in inches: the inch part is read as millimetres first.
        low, high, report = self.box("--units", "mm", "--tolerance", "0.1", model("inch.step"))
        self.assertEqual(reported_deviation(report)[1], 0.1)


class Failures(ToolTest):
    def test_each_failure_prints_one_line_and_writes_nothing(self):
        garbage = fixtures.write(os.path.join(self.dir, "garbage.step"), "ISO-10303-21;\nnonsense\n")
        empty = fixtures.write(os.path.join(self.dir, "empty.brep"), "")
        cases = [
            ([garbage], 1, 'file format not understood "%s": not a STEP file' % garbage),
            ([empty], 1, 'file format not understood "%s": not a BREP file' % empty),
            ([model("edges.step")], 1, "has no surfaces to tessellate"),
            (["--no-tessellation", model("sphere.step")], 1, "only when they are tessellated"),
            (["--tolerance", "0", model("sphere.step")], 2, "--tolerance"),
            (["--tolerance", "1", "--tolerance-relative", "0.1", model("sphere.step")], 2,
             "exclude each other"),
            (["--normal-tolerance", "91", model("sphere.step")], 2, "--normal-tolerance"),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                out = os.path.join(self.out, "x.stl")
                result = run(*args, out)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertFalse(os.path.exists(out))


class Reading(ToolTest):
    def test_a_cad_file_is_known_by_its_content_whatever_its_name(self):
        for name in ("sphere.step", "sphere.iges", "sphere.brep"):
            with self.subTest(name=name):
                renamed = shutil.copy(model(name), os.path.join(self.dir, "model.dat"))
                report = self.translate(renamed, os.path.join(self.out, "x.stl"))
                self.assertLessEqual(reported_deviation(report)[0], 0.1)

    def on_terminal(self, *args):
        """What the tool shows on a terminal as its standard error."""
        leader, follower = pty.openpty()
        result = subprocess.run([fixtures.TOOL, *args], stderr=follower, stdout=subprocess.PIPE,
                                timeout=60)
        os.close(follower)
        seen = b""
        try:
            while chunk := os.read(leader, 65536):
                seen += chunk
        except OSError:  # the terminal's other end is gone
            pass
        os.close(leader)
        self.assertEqual(result.returncode, 0)
        return seen

    def test_meshing_progress_moves_face_by_face(self):
        # Never backwards, on one large face and on many small ones.
        seen = self.on_terminal(model("wavy.brep"), os.path.join(self.out, "x.stl"))
        shown = [int(p) for p in re.findall(rb"mivo-translate: meshing (\d+)%", seen)]
        self.assertEqual(shown, sorted(shown))
        seen = self.on_terminal("--tolerance", "0.01", model("assembly.step"),
                                os.path.join(self.out, "x.stl"))
        shown = [int(p) for p in re.findall(rb"mivo-translate: meshing (\d+)%", seen)]
        self.assertEqual(shown, sorted(shown))
        # Beyond what the mesher reports (up to 30 + 70 * 0.6 = 72 %), a step for each face.
        self.assertGreaterEqual(len({p for p in shown if p > 72}), 5, shown)

    def test_progress_is_shown_on_a_terminal_only(self):
        out = os.path.join(self.out, "x.stl")
        self.assertNotIn("%", self.translate(model("sphere.step"), out))
        for quiet, shown in (([], True), (["-q"], False)):
            with self.subTest(quiet=quiet):
                seen = self.on_terminal(*quiet, model("sphere.step"), out)
                self.assertEqual(re.search(rb"mivo-translate: meshing \d+%", seen) is not None,
                                 shown, seen)
                self.assertEqual(b"deviation:" in seen, shown, seen)


if __name__ == "__main__":
    fixtures.TOOL = sys.argv.pop(1)
    generator = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([generator, directory], check=True, timeout=60)
        MODELS = directory
        unittest.main()
