#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every model file of Debian's assimp-testmodels and occt-misc turned into binary STL twice: by
mivo-translate and by `assimp export -fstlb`. For each file either both write the same number of
facets, or the difference is one of the known reasons below; anything else is listed as
unexplained. Prints a Markdown summary (reason, files, examples) and writes every file's row to
docs/bench/assimp-compare.csv.

Usage: bench/models/compare-assimp [--jobs N] [--timeout S] [--only SUBSTRING]
(the shell wrapper installs the packages and builds first; this is its second half)
"""

import argparse
import concurrent.futures
import csv
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(REPO, "build", "bin", "mivo-translate")
MODEL_ROOTS = ["/usr/share/assimp/models", "/usr/share/opencascade/data"]
CSV = os.path.join(REPO, "docs", "bench", "assimp-compare.csv")
CAD = {".step", ".stp", ".iges", ".igs", ".brep"}


def model_files(only):
    """Files whose extension assimp lists as a format it imports, and the B-rep files."""
    listed = subprocess.run(["assimp", "listext"], capture_output=True, text=True).stdout
    extensions = {e.strip().lstrip("*").lower() for e in listed.split(";") if e.strip()} | CAD
    found = []
    for root in MODEL_ROOTS:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.splitext(name)[1].lower() in extensions and only in path:
                    found.append(path)
    return sorted(found)


class Stl:
    """What a binary STL file holds: its facet count and whether the file is well formed (its
    size matches the count, every corner is finite), and how many facets are degenerate (two
    corners the same: a line or point written as a facet)."""

    def __init__(self, path):
        self.facets, self.well_formed, self.degenerate, self.non_finite = None, False, 0, 0
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return
        if len(data) < 84:
            return
        self.facets = struct.unpack_from("<I", data, 80)[0]
        if len(data) != 84 + 50 * self.facets:
            return
        for i in range(self.facets):
            v = struct.unpack_from("<9f", data, 84 + 50 * i + 12)
            if not all(map(math.isfinite, v)):
                self.non_finite += 1
            corners = {v[0:3], v[3:6], v[6:9]}
            if len(corners) < 3:
                self.degenerate += 1
        self.well_formed = self.non_finite == 0


def run(command, timeout):
    try:
        r = subprocess.run(command, capture_output=True, text=True, errors="replace",
                           timeout=timeout)
        return r.returncode, r.stderr + r.stdout
    except subprocess.TimeoutExpired:
        return "timeout", ""


def convert(path, timeout):
    with tempfile.TemporaryDirectory() as out:
        ours, theirs = os.path.join(out, "ours.stl"), os.path.join(out, "assimp.stl")
        our_code, our_text = run([TOOL, "--timeout", str(timeout), path, ours], timeout + 30)
        their_code, their_text = run(["assimp", "export", path, theirs, "-fstlb"], timeout)
        row = {"file": path, "ours": our_code, "assimp": their_code}
        row["our_facets"] = Stl(ours).facets if our_code == 0 else None
        stl = Stl(theirs)
        row["assimp_facets"] = stl.facets if their_code == 0 else None
        row["assimp_well_formed"] = stl.well_formed
        row["assimp_degenerate"] = stl.degenerate
        row["assimp_non_finite"] = stl.non_finite
        errors = [l for l in our_text.splitlines() if l.startswith("mivo-translate: error:")]
        row["our_message"] = errors[0] if errors else ""
        row["our_notes"] = " | ".join(l for l in our_text.splitlines()
                                      if l.startswith(("left out:", "warning:")))
        row["assimp_message"] = next((l for l in their_text.splitlines()
                                      if "rror" in l), "")[:200]
        return row


def count_in(notes, word):
    return sum(int(n) for n in re.findall(r"(\d+) " + word, notes))


# The known reasons, tried in order on a file whose counts differ: (name, test).
def assimp_failed(r):
    return r["assimp"] != 0 or r["assimp_facets"] is None


def assimp_crashed(r):
    return r["assimp"] == "timeout" or isinstance(r["assimp"], int) and r["assimp"] < 0


def brep_assimp_cannot_read(r):
    return os.path.splitext(r["file"])[1].lower() in CAD and assimp_failed(r) and r["ours"] == 0


def both_failed(r):
    return assimp_failed(r) and r["ours"] != 0


def lines_as_facets(r):
    """assimp writes each line and point as a degenerate facet; we leave them out and say so."""
    left_out = count_in(r["our_notes"], "lines?") + count_in(r["our_notes"], "points?")
    ours = r["our_facets"] or 0
    return left_out > 0 and r["assimp_facets"] - ours <= r["assimp_degenerate"] + left_out \
        and r["assimp_facets"] > ours


def non_finite_kept(r):
    """assimp writes facets whose corners are infinite or NaN; we leave them out and say so."""
    return r["assimp_non_finite"] > 0 and "not finite" in r["our_notes"] + r["our_message"] or \
        r["assimp_non_finite"] > 0 and "infinite" in r["our_notes"] + r["our_message"]


def nothing_to_write(r):
    """assimp writes a file of no facets; ours writes none and says why."""
    return r["assimp_facets"] == 0 and "has no triangles to write" in r["our_message"]


def malformed(r):
    return not r["assimp_well_formed"]


def outside_references(r):
    return "outside its folder" in r["our_message"]


def tessellated(r):
    """A B-rep file that we tessellate to a tolerance and assimp reads some other way."""
    return os.path.splitext(r["file"])[1].lower() in CAD and r["ours"] == 0


REASONS = [
    ("both refuse it", both_failed),
    ("a B-rep (BREP, IGES, STEP) that assimp does not read; ours tessellates it",
     brep_assimp_cannot_read),
    ("assimp crashes or hangs; ours converts it", assimp_crashed),
    ("assimp refuses it; ours converts it", assimp_failed),
    ("it refers to files outside its folder (refused unless --allow-outside-references)",
     outside_references),
    ("assimp writes its lines and points as degenerate facets; ours leaves them out and says so",
     lines_as_facets),
    ("assimp writes corners that are not finite; ours leaves those facets out and says so",
     non_finite_kept),
    ("nothing to write: assimp writes an STL of no facets, ours refuses saying why",
     nothing_to_write),
    ("assimp's file is malformed (its size does not match its count)", malformed),
    ("a B-rep tessellated to a tolerance by ours", tessellated),
]


def classify(r):
    if r["ours"] == 0 and r["assimp"] == 0 and r["our_facets"] == r["assimp_facets"]:
        return "same facet count"
    for name, test in REASONS:
        if test(r):
            return name
    return "UNEXPLAINED"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--jobs", type=int, default=int(os.environ.get("MIVO_JOBS", "6")))
    p.add_argument("--timeout", type=int, default=180)
    p.add_argument("--only", default="")
    args = p.parse_args()
    files = model_files(args.only)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda f: convert(f, args.timeout), files))
    groups = {}
    for r in rows:
        r["reason"] = classify(r)
        groups.setdefault(r["reason"], []).append(r)
    os.makedirs(os.path.dirname(CSV), exist_ok=True)
    with open(CSV, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0].keys()) if rows else ["file"])
        writer.writeheader()
        for r in rows:
            writer.writerow(dict(r, file=os.path.relpath(r["file"], "/usr/share")))
    print("| outcome | files | examples |\n|---|---:|---|")
    order = ["same facet count"] + [name for name, _ in REASONS] + ["UNEXPLAINED"]
    for name in order:
        if name in groups:
            examples = ", ".join("`%s`" % os.path.basename(r["file"]) for r in groups[name][:3])
            print("| %s | %d | %s |" % (name, len(groups[name]), examples))
    print("\n%d files; table of every file in %s" % (len(rows), os.path.relpath(CSV, REPO)))
    for r in groups.get("UNEXPLAINED", []):
        print("unexplained: %s: ours %s (%s facets) %s; assimp %s (%s facets) %s" % (
            r["file"], r["ours"], r["our_facets"], r["our_message"] or r["our_notes"],
            r["assimp"], r["assimp_facets"], r["assimp_message"]), file=sys.stderr)
    return 1 if "UNEXPLAINED" in groups else 0


if __name__ == "__main__":
    sys.exit(main())
