#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""mivo-translate for scripts: many files in one call, the JSON Lines report, the exit
statuses a script goes by, and a worker that fails costing one file only.

usage: test_batch.py MIVO_TRANSLATE MIVO_TRANSLATE_FAULTY [MIVO_MAKE_CAD_MODELS]
The second is the program built with a reader of ".fault" files that crash, hang or eat memory
on demand."""

import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import fixtures
from fixtures import ToolTest, geometry, unit_cube, write, write_gltf, write_ply

FAULTY = None
MAKE_CAD = None


def faulty(*args, **options):
    return subprocess.run([FAULTY, *args], capture_output=True, text=True, timeout=60, **options)


def read_report(path):
    with open(path) as report:
        return [json.loads(line) for line in report]


def open_box(path):
    """The unit cube without its last facet: an open mesh."""
    points, triangles = unit_cube()
    return write_ply(path, points, triangles[:-1])


def shm_is_tmpfs():
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts)


class FaultTest(ToolTest):
    def fault(self, name, what):
        return write(os.path.join(self.dir, name + ".fault"), what + "\n")


class Batch(FaultTest):
    def test_a_mixed_batch_reports_each_input_with_its_fields(self):
        models = os.path.join(self.dir, "models")
        os.makedirs(os.path.join(models, "sub"))
        points, triangles = unit_cube()
        write_ply(os.path.join(models, "cube.ply"), points, triangles)
        write_gltf(os.path.join(models, "sub", "cube.gltf"), [], [[(points, triangles, None)]],
                   [{"mesh": 0, "name": "Cube"}], [0])
        write(os.path.join(models, "notes.txt"), "not a model\n")
        damaged = os.path.join(self.dir, "cut.ply")
        with open(os.path.join(models, "cube.ply"), "rb") as whole, open(damaged, "wb") as cut:
            cut.write(whole.read()[:-20])
        inputs = [models, damaged]
        if MAKE_CAD:
            cad = os.path.join(self.dir, "cad")
            os.mkdir(cad)
            subprocess.run([MAKE_CAD, cad], check=True, capture_output=True)
            inputs.append(os.path.join(cad, "sphere.step"))
        report = os.path.join(self.dir, "report.jsonl")
        result = fixtures.run("--check", "--units", "mm", "--report", report, *inputs,
                              "-o", self.out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr.splitlines()[-1],
                         r"\Atotal: %d converted, 1 failed, 0 skipped \(\d+ files, \d+ facets, "
                         r"\d+ bytes\) in \d+\.\d+ s\Z" % (len(inputs)))
        objects = {entry["input"]: entry for entry in read_report(report)}
        self.assertEqual(len(objects), len(inputs) + 1)  # the folder's two models

        cube = objects[os.path.join(models, "cube.ply")]
        self.assertEqual(cube["status"], "written")
        self.assertIsNone(cube["error"])
        [written] = cube["files"]
        self.assertEqual(written["path"], os.path.join(self.out, "cube.stl"))
        self.assertEqual(written["facets"], len(geometry(written["path"])))
        self.assertEqual(written["bytes"], os.path.getsize(written["path"]))
        self.assertEqual(cube["units"], "the model states no unit; positions taken as mm")
        [check] = cube["checks"]
        self.assertEqual((check["facets"], check["closed"], check["passed"]), (12, True, True))
        self.assertAlmostEqual(check["volume"], 1.0)
        self.assertEqual(cube["volume_unit"], "mm^3")
        self.assertGreater(cube["peak_memory_bytes"], 0)
        self.assertGreaterEqual(cube["seconds"], 0)

        # The folder's path below it is kept.
        nested = objects[os.path.join(models, "sub", "cube.gltf")]
        self.assertEqual(nested["files"][0]["path"], os.path.join(self.out, "sub", "cube.stl"))
        self.assertIn("x1000", nested["units"])

        cut = objects[damaged]
        self.assertEqual((cut["status"], cut["files"]), ("failed", []))
        self.assertIn(damaged, cut["error"])
        self.assertIn("mivo-translate: error: " + cut["error"], result.stderr)

        if MAKE_CAD:
            box = objects[inputs[-1]]
            self.assertEqual(box["status"], "written", box)
            self.assertLessEqual(box["deviation"], box["tolerance"])
            self.assertEqual(box["tolerance"], 0.1)
        self.assertEqual(sorted(os.listdir(self.out)),
                         sorted(["cube.stl", "sub"] + (["sphere.stl"] if MAKE_CAD else [])))

    def test_a_crash_under_an_unlimited_core_size_leaves_no_core_file(self):
        crash = self.fault("crash", "crash")
        place = os.path.join(self.dir, "cwd")
        os.makedirs(place)
        unlimited = lambda: resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,) * 2)
        result = faulty(crash, os.path.join(self.out, "crash.stl"), cwd=place,
                        preexec_fn=unlimited)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r"the reader crashed \(signal (11|6)\)")
        self.assertEqual(os.listdir(place), [])

    def test_a_worker_that_crashes_hangs_or_eats_memory_costs_its_file_only(self):
        good = [self.fault("good%d" % i, "box") for i in range(4)]
        # Under the sanitizers a segmentation fault ends in abort().
        bad = {self.fault("crash", "crash"): r"the reader crashed \(signal (11|6)\)",
               self.fault("abort", "abort"): r"the reader crashed \(signal 6\)",
               self.fault("exit", "exit"): r"the reader ended without an answer \(exit status 7\)",
               self.fault("hang", "hang"): r"gave up after 2 s \(--timeout\)",
               self.fault("eat", "eat"): r"the reader needed more than 300 MiB of memory "
                                         r"\(--max-memory\)"}
        inputs = [good[0], *bad, *good[1:]]
        report = os.path.join(self.dir, "report.jsonl")
        start = time.monotonic()
        result = faulty("--jobs", "2", "--timeout", "2", "--max-memory", "300M", "--report",
                        report, *inputs, "-o", self.out)
        self.assertLess(time.monotonic() - start, 30)
        self.assertEqual(result.returncode, 1, result.stderr)
        objects = {entry["input"]: entry for entry in read_report(report)}
        for path, words in bad.items():
            self.assertEqual(objects[path]["status"], "failed", path)
            self.assertRegex(objects[path]["error"],
                             r'\Acould not read "%s": %s\Z' % (re.escape(path), words))
            self.assertIn("mivo-translate: error: " + objects[path]["error"] + "\n",
                          result.stderr)
        eaten = objects[os.path.join(self.dir, "eat.fault")]
        self.assertGreater(eaten["peak_memory_bytes"], 300 << 20)
        for path in good:
            self.assertEqual(objects[path]["status"], "written", path)
            self.assertEqual(len(geometry(objects[path]["files"][0]["path"])), 12)
        self.assertEqual(sorted(os.listdir(self.out)), ["good%d.stl" % i for i in range(4)])

    def test_what_a_worker_starts_counts_against_its_memory_and_goes_with_it(self):
        eater = self.fault("eater", "child-eats")
        stray = self.fault("stray", "stray")
        before = self.left_behind()
        # A confined worker could start no child: the test build lets the tests turn it off.
        result = faulty("--max-memory", "200M", eater, stray, "-o", self.out,
                        env=dict(os.environ, MIVO_TRANSLATE_UNCONFINED="1"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('could not read "%s": the reader needed more than 200 MiB' % eater,
                      result.stderr)
        self.assertIn("wrote %s" % os.path.join(self.out, "stray.stl"), result.stderr)
        time.sleep(0.2)
        self.assertEqual(self.left_behind() - before, set())

    @unittest.skipUnless(shm_is_tmpfs(), "/dev/shm is not a tmpfs")
    def test_what_a_worker_leaves_in_shared_memory_counts_and_goes_with_it(self):
        # A child writes 250 MiB into a file in shared memory, then takes 100 MiB of its own:
        # over the limit only with the file counted, held, closed or of no name at all. (Pages
        # written through a mapping are its resident memory too: there the file's removal shows
        # that it was seen.) Removed after it: what it made, where no other user could swap it.
        name = "mivo-test-%d-" % os.getpid()
        bystander = write("/dev/shm/%sbystander" % name, "another program's\n")
        self.addCleanup(os.unlink, bystander)
        before = self.left_behind()
        # What: the fault, whether the file is removed after the tree.
        cases = {"held": ("child-shm", True), "closed": ("child-shm-closed", True),
                 "renamed": ("child-shm-renamed", True),
                 "mapped": ("child-shm-mapped", True), "older": ("child-shm-older", False),
                 "memfd": ("child-shm-memfd", True), "in a folder": ("child-shm", True),
                 # where another user could put a file of theirs under its name: left
                 "in an open folder": ("child-shm", False)}
        folders = {}
        for case, mode in (("in a folder", 0o700), ("in an open folder", 0o777)):
            folders[case] = "/dev/shm/%s%s" % (name, case.replace(" ", "-"))
            os.mkdir(folders[case])
            os.chmod(folders[case], mode)
            self.addCleanup(os.rmdir, folders[case])
        for case, (what, removed) in cases.items():
            with self.subTest(case):
                path = os.path.join(folders.get(case, "/dev/shm"), name + case.replace(" ", "-"))
                if what == "child-shm-older":
                    write(path, "older\n")
                for left in (path, path + "-moved"):
                    self.addCleanup(lambda left=left: os.path.exists(left) and os.unlink(left))
                fault = self.fault(case, "%s %s" % (what, path))
                start = time.monotonic()
                result = faulty("--max-memory", "300M", "--timeout", "20", fault,
                                os.path.join(self.out, "x.stl"),
                                env=dict(os.environ, MIVO_TRANSLATE_UNCONFINED="1"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn('could not read "%s": the reader needed more than 300 MiB of '
                              'memory (--max-memory)' % fault, result.stderr)
                self.assertLess(time.monotonic() - start, 15)
                time.sleep(0.2)
                self.assertEqual(self.left_behind() - before, set())
                self.assertEqual(os.path.exists(path) or os.path.exists(path + "-moved"),
                                 not removed)
        self.assertTrue(os.path.exists(bystander))
        # A model kept in shared memory, larger than the limit, read for a while: it is the
        # reader's input, not memory the reader took.
        model = os.path.join("/dev/shm", name + "model.fault")
        self.addCleanup(os.unlink, model)
        with open(model, "w") as out:
            out.write("box 0.5\n")
            for _ in range(150):
                out.write(" " * (1 << 20))
        result = faulty("--max-memory", "100M", model, os.path.join(self.out, "model.stl"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(model))

    @staticmethod
    def left_behind():
        """The faulty reader's children still running, from any run."""
        left = set()
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/comm" % pid) as comm, open("/proc/%s/stat" % pid) as stat:
                    gone = stat.read().split(") ")[1][0] == "Z"
                    if comm.read().strip() in ("mivo-eater", "mivo-stray",
                                               "mivo-shm-writer") and not gone:
                        left.add(pid)
            except OSError:
                pass
        return left

    def test_fail_on_check_is_status_3_and_names_the_part_even_when_quiet(self):
        box = open_box(os.path.join(self.dir, "open.ply"))
        output = os.path.join(self.out, "open.stl")
        result = fixtures.run("-q", "--fail-on-check", box, output)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertRegex(result.stderr, r"\Amivo-translate: check failed: check open: 11 facets, "
                         r"not closed, 3 open edges, volume [\d.]+ model units\^3 \(not "
                         r"enclosed: a rough figure\)\n\Z")
        self.assertEqual(len(geometry(output)), 11)  # written all the same
        closed = write_ply(os.path.join(self.dir, "closed.ply"), *unit_cube())
        self.assertEqual(fixtures.run("-q", "--fail-on-check", closed, output).returncode, 0)
        # A failure outweighs a failed check.
        missing = os.path.join(self.dir, "missing.ply")
        result = fixtures.run("-q", "--fail-on-check", box, missing, "-o", self.out)
        self.assertEqual(result.returncode, 1, result.stderr)

    def test_skip_up_to_date_converts_only_what_changed(self):
        points, triangles = unit_cube()
        inputs = [write_ply(os.path.join(self.dir, "m%d.ply" % i), points, triangles)
                  for i in range(3)]
        self.assertEqual(fixtures.run(*inputs, "-o", self.out).returncode, 0)
        stamps = {name: os.stat(os.path.join(self.out, name)).st_mtime_ns
                  for name in os.listdir(self.out)}
        time.sleep(0.01)
        os.utime(inputs[1])  # changed after its output
        os.unlink(os.path.join(self.out, "m2.stl"))  # lost
        report = os.path.join(self.dir, "report.jsonl")
        result = fixtures.run("--skip-up-to-date", "--report", report, *inputs, "-o", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([entry["status"] for entry in read_report(report)].count("skipped"), 1)
        self.assertIn("skipped %s: up to date\n" % inputs[0], result.stderr)
        self.assertEqual(os.stat(os.path.join(self.out, "m0.stl")).st_mtime_ns, stamps["m0.stl"])
        self.assertNotEqual(os.stat(os.path.join(self.out, "m1.stl")).st_mtime_ns,
                            stamps["m1.stl"])
        self.assertTrue(os.path.exists(os.path.join(self.out, "m2.stl")))

    def test_standard_input_and_a_wrong_extension_with_format(self):
        points, triangles = unit_cube()
        source = write_ply(os.path.join(self.dir, "m.ply"), points, triangles)
        output = os.path.join(self.out, "in.stl")
        with open(source, "rb") as data:
            result = subprocess.run([fixtures.TOOL, "--format", "ply", "-", output], stdin=data,
                                    capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(geometry(output)), 12)
        self.assertEqual(os.listdir(self.out), ["in.stl"])
        # Nothing staged is left behind.
        misnamed = os.path.join(self.dir, "m.dat")
        shutil.copy(source, misnamed)
        with open(source, "rb") as data:
            result = subprocess.run([fixtures.TOOL, "--format", ".PLY", misnamed, "-", "-o",
                                     self.out], stdin=data, capture_output=True, text=True,
                                    timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), ["in.stl", "m.stl", "stdin.stl"])
        self.assertEqual(len(geometry(os.path.join(self.out, "m.stl"))), 12)
        # Without --format, standard input is a usage error; an error names the input as given.
        self.assertEqual(fixtures.run("-", output, stdin=subprocess.DEVNULL).returncode, 2)
        write(misnamed, "ply\nformat binary_little_endian 1.0\nelement vertex 9\nend_header\n")
        result = fixtures.run("--format", "ply", misnamed, output)
        self.assertEqual(result.returncode, 1)
        self.assertIn('"%s"' % misnamed, result.stderr)
        self.assertNotIn("mivo-translate.", result.stderr)

    def test_outputs_that_clash_are_refused_before_anything_is_written(self):
        points, triangles = unit_cube()
        first = write_ply(os.path.join(self.dir, "a.ply"), points, triangles)
        os.mkdir(os.path.join(self.dir, "b"))
        second = write_ply(os.path.join(self.dir, "b", "a.ply"), points, triangles)
        for inputs in ([first, second], [first, first]):
            result = fixtures.run(*inputs, "-o", os.path.join(self.out, "x"))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("would both be written to", result.stderr)
            self.assertEqual(os.listdir(self.out), [])
        self.assertEqual(fixtures.run(first, second, self.out).returncode, 2)

    def test_the_default_memory_limit_is_the_control_groups_when_smaller(self):
        group = os.path.join(self.dir, "cgroup")
        os.mkdir(group)
        write(os.path.join(group, "memory.max"), "%d\n" % (150 << 20))
        write(os.path.join(group, "cpu.max"), "200000 100000\n")
        eat = self.fault("eat", "eat")
        environment = dict(os.environ, MIVO_TRANSLATE_CGROUP=group)
        result = faulty(eat, os.path.join(self.out, "x.stl"), env=environment)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("the reader needed more than 150 MiB of memory (--max-memory)",
                      result.stderr)
        write(os.path.join(group, "memory.max"), "max\n")
        result = faulty("--max-memory", "100M", eat, os.path.join(self.out, "x.stl"),
                        env=environment)
        self.assertIn("more than 100 MiB", result.stderr)

    def test_tessellation_options_for_meshes_get_one_warning(self):
        source = write_ply(os.path.join(self.dir, "m.ply"), *unit_cube())
        report = fixtures.run("--tolerance", "0.5", "--max-edge", "2", source,
                              os.path.join(self.out, "m.stl")).stderr
        self.assertEqual(report.count("warning:"), 1, report)
        self.assertIn('warning: --tolerance, --max-edge had no effect: "%s" holds meshes, which '
                      'need no tessellation\n' % source, report)
        self.assertNotIn("warning", fixtures.run(source, os.path.join(self.out, "m.stl")).stderr)

    def test_a_small_memory_limit_converts_a_small_model_without_stray_messages(self):
        source = write_ply(os.path.join(self.dir, "m.ply"), *unit_cube())
        for limit in ("40M", "63M"):
            result = fixtures.run("-q", "--max-memory", limit, source,
                                  os.path.join(self.out, "m.stl"))
            self.assertEqual((result.returncode, result.stderr), (0, ""), limit)


class Confinement(FaultTest):
    """A reader taken over by a hostile file, in a worker that the kernel confines."""

    def setUp(self):
        super().setUp()
        version = faulty("--version").stdout
        if "confinement:" in version:
            self.skipTest(version.splitlines()[-1])
        # Outside the model's folder, the output's and /tmp (where the plug-in stages files).
        self.private = tempfile.mkdtemp(dir="/var/tmp")
        self.addCleanup(shutil.rmtree, self.private)

    def test_a_reader_can_start_no_process_program_or_socket_nor_touch_files_elsewhere(self):
        secret = write(os.path.join(self.private, "secret"), "key\n")
        elsewhere = os.path.join(self.private, "planted")
        refused = {"fork": "fork", "fork32": "fork32", "exec": "exec", "socket": "socket",
                   "socket6": "socket6", "read": "read-file " + secret,
                   "write": "write-file " + elsewhere}
        allowed = {"threads": "threads", "beside": "write-file " + os.path.join(self.out, "x"),
                   "box": "box"}
        faults = {name: self.fault(name, what) for name, what in {**refused, **allowed}.items()}
        report = os.path.join(self.out, "report.jsonl")
        result = faulty("--report", report, *faults.values(), "-o", self.out)
        self.assertEqual(result.returncode, 1, result.stderr)
        objects = {os.path.basename(entry["input"])[:-6]: entry for entry in read_report(report)}
        for name in refused:
            with self.subTest(name):
                self.assertEqual(objects[name]["status"], "failed")
                # The 32-bit entry is no way round the filter: the process ends there.
                self.assertRegex(objects[name]["error"],
                                 r"the reader crashed \(signal 31\)" if name == "fork32" else
                                 r"the reader's [-\w]+ was refused: (Operation not permitted|"
                                 r"Permission denied)\Z")
                self.assertIn(objects[name]["error"], result.stderr)
        for name in allowed:
            self.assertEqual(objects[name]["status"], "written", objects[name]["error"])
        self.assertFalse(os.path.exists(elsewhere))
        self.assertNotIn("key", result.stderr)

        # The same files, unconfined: everything the reader tries is done.
        shutil.rmtree(self.out)
        os.mkdir(self.out)
        result = faulty("--report", report, *faults.values(), "-o", self.out,
                        env=dict(os.environ, MIVO_TRANSLATE_UNCONFINED="1"))
        failed = {os.path.basename(entry["input"]): entry["error"] for entry in read_report(report)
                  if entry["status"] != "written"}
        # The program run takes the worker's place; the 32-bit entry fails where the kernel has
        # none.
        self.assertIn(failed.pop("exec.fault"), 'could not read "%s": the reader ended without an '
                      'answer (exit status 0)' % faults["exec"])
        self.assertIn(failed, ({}, {"fork32.fault": "the reader's fork32 was refused: Function "
                                                    "not implemented"}))
        self.assertTrue(os.path.exists(elsewhere))

    def test_an_input_through_a_link_to_another_folder_and_standard_input_still_work(self):
        # The model's file a link into another folder; standard input staged in TMPDIR. (A file
        # rewritten in place from a copy staged in /tmp is the robustness suite's.)
        source = self.fault("box", "box")
        os.rename(source, os.path.join(self.private, "box.fault"))
        os.symlink(os.path.join(self.private, "box.fault"), source)
        result = faulty(source, os.path.join(self.out, "linked.stl"))
        self.assertEqual(result.returncode, 0, result.stderr)
        staging = os.path.join(self.private, "staging")
        os.mkdir(staging)
        with open(source) as box:
            result = faulty("--format", "fault", "-", os.path.join(self.out, "piped.stl"),
                            stdin=box, env=dict(os.environ, TMPDIR=staging))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(geometry(os.path.join(self.out, "piped.stl"))), 12)
        self.assertEqual(os.listdir(staging), [])
        # A model's references allowed anywhere: the reader may read anywhere too.
        reading = self.fault("reading", "read-file " + os.path.join(staging, "..", "box.fault"))
        self.assertEqual(faulty(reading, os.path.join(self.out, "r.stl")).returncode, 1)
        result = faulty("--allow-outside-references", reading, os.path.join(self.out, "r.stl"))
        self.assertEqual(result.returncode, 0, result.stderr)


class StopSignals(ToolTest):
    """A stop signal ends the run by that signal, so that shell loops and xargs stop too."""

    def slow_files(self, count):
        return [write(os.path.join(self.dir, "slow%d.fault" % i), "box 0.4\n")
                for i in range(count)]

    def assertWholeOutputs(self):
        for name in os.listdir(self.out):
            self.assertTrue(name.endswith(".stl") and not name.startswith("."), name)
            self.assertEqual(len(geometry(os.path.join(self.out, name))), 12, name)

    def test_ctrl_c_ends_a_shell_loop(self):
        inputs = self.slow_files(8)
        loop = ('for f in "$@"; do "%s" "$f" "%s/$(basename "$f" .fault).stl"; done; echo '
                'finished' % (FAULTY, self.out))
        process = subprocess.Popen(["bash", "-c", loop, "bash", *inputs], start_new_session=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(1.0)
        os.killpg(process.pid, signal.SIGINT)  # as the terminal does
        stdout, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, -signal.SIGINT, stderr)
        self.assertEqual(stdout, "")
        self.assertLess(len(os.listdir(self.out)), len(inputs))
        self.assertWholeOutputs()

    def test_xargs_stops_when_a_translator_dies_of_the_signal(self):
        inputs = self.slow_files(12)
        process = subprocess.Popen(
            ["xargs", "-n", "1", "-P", "2", "sh", "-c",
             'exec "%s" "$0" "%s/$(basename "$0" .fault).stl"' % (FAULTY, self.out)],
            stdin=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        process.stdin.write("\n".join(inputs) + "\n")
        process.stdin.close()
        time.sleep(1.0)
        translators = fixtures.children(process.pid)
        self.assertTrue(translators)
        os.kill(translators[0], signal.SIGTERM)
        process.wait(timeout=30)
        self.assertEqual(process.returncode, 125)
        self.assertLess(len(os.listdir(self.out)), len(inputs))
        self.assertWholeOutputs()

    def test_one_signal_ends_a_writer_blocked_on_a_full_pipe(self):
        source = write(os.path.join(self.dir, "m.fault"), "box\n")
        reading, writing = full_pipe()
        process = subprocess.Popen([FAULTY, "--ascii", source, "-"], stdout=writing,
                                   stderr=subprocess.PIPE, text=True)
        os.close(writing)
        time.sleep(1.0)
        self.assertIsNone(process.poll())
        start = time.monotonic()
        process.send_signal(signal.SIGTERM)
        _, stderr = process.communicate(timeout=30)
        os.close(reading)
        self.assertEqual(process.returncode, -signal.SIGTERM, stderr)
        self.assertLess(time.monotonic() - start, 15)
        self.assertTrue(stderr.endswith("mivo-translate: interrupted\n"), stderr)

    def test_one_signal_ends_a_run_whose_messages_fill_a_pipe(self):
        inputs = self.slow_files(3)
        reading, writing = full_pipe()
        process = subprocess.Popen([FAULTY, *inputs, "-o", self.out], stderr=writing)
        os.close(writing)
        time.sleep(1.5)  # the first file's lines wait for room
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=15)
        os.close(reading)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertWholeOutputs()

    def test_a_batch_stopped_part_way_keeps_its_finished_files_whole(self):
        inputs = self.slow_files(10)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            shutil.rmtree(self.out)
            os.mkdir(self.out)
            process = subprocess.Popen([FAULTY, "--jobs", "2", *inputs, "-o", self.out],
                                       stderr=subprocess.PIPE, text=True)
            time.sleep(0.7)
            process.send_signal(number)
            _, stderr = process.communicate(timeout=30)
            self.assertEqual(process.returncode, -number, stderr)
            self.assertTrue(stderr.endswith("mivo-translate: interrupted\n"), stderr)
            self.assertLess(len(os.listdir(self.out)), len(inputs))
            self.assertWholeOutputs()


def full_pipe():
    """A pipe already full, which nobody reads: whoever writes to it next blocks."""
    reading, writing = os.pipe()
    os.set_blocking(writing, False)
    try:
        while True:
            os.write(writing, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(writing, True)
    return reading, writing


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    fixtures.TOOL = os.path.abspath(sys.argv.pop(1))
    FAULTY = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and os.path.exists(sys.argv[1]):
        MAKE_CAD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
