#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of converting many models past one process: the README's batch call for a
folder, its GNU parallel recipe with a job log, and the Slurm job-array script
(contrib/slurm/mivo-translate-array), run here without Slurm, its task variables set in turn.

Usage: /usr/bin/python3 test_cluster.py PATH/TO/mivo-translate [unittest options]
"""

import json
import os
import re
import shutil
import signal
import stat
import subprocess
import time

import fixtures
from fixtures import REPO, ToolTest, geometry, unit_cube, write, write_ply
from test_robustness import alive, children

ARRAY = os.path.join(REPO, "contrib", "slurm", "mivo-translate-array")
BROKEN = "v 0 0 0\n"  # an OBJ without a facet: a model that fails


def batch_mode():
    """Whether the translator takes many models in one call; the tests of the batch call are
    skipped, saying why, against one that does not."""
    listed = subprocess.run([fixtures.TOOL, "--help"], capture_output=True, text=True, timeout=60)
    return "--output-dir" in listed.stdout + listed.stderr


def needs_batch_mode(test):
    def guarded(self):
        if not batch_mode():
            self.skipTest("this mivo-translate takes one model a call: --help lists no "
                          "--output-dir")
        return test(self)
    guarded.__name__ = test.__name__
    guarded.__doc__ = test.__doc__
    return guarded


def write_cube_obj(path):
    points, triangles = unit_cube()
    return write(path, "".join("v %d %d %d\n" % p for p in points) +
                 "".join("f %d %d %d\n" % tuple(i + 1 for i in t) for t in triangles))


def readme_block(marker):
    with open(os.path.join(REPO, "README.md")) as readme:
        text = readme.read()
    return re.search(r"<!-- %s -->\s*```sh\n(.*?)```" % marker, text, re.S).group(1)


def descendants(pid):
    found = children(pid)
    for child in list(found):
        found += descendants(child)
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as listed:
            return listed.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def joblog(path):
    """GNU parallel's job log: a row of fields for each job, the command last."""
    with open(path) as log:
        return [row.split("\t") for row in log.read().splitlines()[1:]]


def read_report(path):
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


class ManyModels(ToolTest):
    """A tree of models below self.dir/models, in folders, with awkward names: each good one is a
    cube of 12 facets; "a/broken.obj" fails unless repaired."""

    GOOD = ["models/top.obj", "models/a/cube0.obj", "models/a/cube1.obj", "models/a/b/scan.ply",
            "models/a/b/cube.obj", "models/c d/with space.obj", "models/-dash.obj",
            "models/a/cube2.obj"]
    BAD = "models/a/broken.obj"

    def setUp(self):
        super().setUp()
        for model in self.GOOD:
            path = os.path.join(self.dir, model)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if model.endswith(".ply"):
                write_ply(path, *unit_cube())
            else:
                write_cube_obj(path)
        write(os.path.join(self.dir, self.BAD), BROKEN)
        self.models = sorted(self.GOOD + [self.BAD])
        self.list = write(os.path.join(self.dir, "models.txt"), "".join(
            m + "\n" for m in self.models))
        # The scripts find the translator as a user's would: build/bin below the working folder.
        os.makedirs(os.path.join(self.dir, "build", "bin"))
        os.symlink(fixtures.TOOL, os.path.join(self.dir, "build", "bin", "mivo-translate"))

    def repair(self):
        write_cube_obj(os.path.join(self.dir, self.BAD))

    def output(self, model, outdir="out"):
        return os.path.join(self.dir, outdir, os.path.splitext(model)[0] + ".stl")

    def assert_converted(self, models, outdir="out"):
        for model in models:
            self.assertEqual(len(geometry(self.output(model, outdir))), 12, model)

    def shell(self, script, **options):
        return subprocess.run(["sh", "-c", script], cwd=self.dir, capture_output=True, text=True,
                              timeout=300, **options)


class BatchRecipe(ManyModels):
    @needs_batch_mode
    def test_the_readme_batch_call_converts_a_tree_keeping_its_folders(self):
        result = self.shell(readme_block("batch recipe"))
        self.assertEqual(result.returncode, 1, result.stderr)  # one model failed, the rest went on
        self.assertIn("broken.obj", result.stderr)
        self.assert_converted([m[len("models/"):] for m in self.GOOD])
        report = read_report(os.path.join(self.dir, "out", "report.jsonl"))
        self.assertEqual(len(report), len(self.models))
        self.assertEqual(sorted(e["status"] for e in report), ["failed"] + ["written"] * 8)


class ParallelRecipe(ManyModels):
    def test_a_failed_model_is_run_again_by_resume_failed_and_only_it(self):
        if shutil.which("parallel") is None:
            self.skipTest("GNU parallel is not installed (Debian package parallel)")
        recipe = readme_block("parallel recipe")
        log = os.path.join(self.dir, "out", "joblog")
        first = self.shell(recipe)
        self.assertNotEqual(first.returncode, 0, first.stderr)  # parallel: how many jobs failed
        self.assertIn("broken.obj", first.stderr)
        self.assert_converted(self.GOOD)
        rows = joblog(log)
        self.assertEqual(len(rows), len(self.models))
        failed = [r[-1] for r in rows if r[6] != "0"]
        self.assertEqual(len(failed), 1)
        self.assertIn(self.BAD, failed[0])
        before = {m: os.stat(self.output(m)).st_mtime_ns for m in self.GOOD}

        self.repair()
        second = self.shell(recipe)
        self.assertEqual(second.returncode, 0, second.stderr)
        rows = joblog(log)
        self.assertEqual(len(rows), len(self.models) + 1)  # the failed job, once more
        self.assertIn(self.BAD, rows[-1][-1])
        self.assertEqual(rows[-1][6], "0")
        self.assert_converted([self.BAD])
        self.assertEqual({m: os.stat(self.output(m)).st_mtime_ns for m in self.GOOD}, before)


class SlurmArray(ManyModels):
    def convert(self, task_variables, *options, outdir="out", tasks=None):
        environment = dict(os.environ, MIVO_TRANSLATE=fixtures.TOOL,
                           **{k: str(v) for k, v in task_variables.items()})
        for name in ("SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MIN",
                     "SLURM_ARRAY_TASK_MAX", "SLURM_ARRAY_TASK_STEP", "SLURM_CPUS_PER_TASK"):
            if name not in task_variables:
                environment.pop(name, None)
        counted = ["--tasks", str(tasks)] if tasks else []
        return subprocess.run([ARRAY, "convert", *counted, "models.txt", outdir, *options],
                              cwd=self.dir,
                              capture_output=True, text=True, timeout=300, env=environment)

    def merge(self, outdir="out"):
        return subprocess.run([ARRAY, "merge", "models.txt", outdir], cwd=self.dir,
                              capture_output=True, text=True, timeout=60)

    def task_reports(self, outdir="out"):
        folder = os.path.join(self.dir, outdir, ".reports")
        return {name: read_report(os.path.join(folder, name)) for name in os.listdir(folder)
                if name.endswith(".jsonl")}

    def assert_each_model_once(self, reports):
        """Every model of the list in exactly one task's report, written, but the broken one."""
        inputs = [os.path.relpath(os.path.realpath(os.path.join(self.dir, e["input"])),
                                  os.path.realpath(self.dir))
                  for objects in reports.values() for e in objects]
        self.assertEqual(sorted(inputs), self.models)
        statuses = {os.path.basename(e["input"]): e["status"]
                    for objects in reports.values() for e in objects}
        self.assertEqual(statuses.pop("broken.obj"), "failed")
        self.assertEqual(set(statuses.values()), {"written"})

    @needs_batch_mode
    def test_tasks_one_after_another_convert_each_model_exactly_once(self):
        # (task variables per task, as sbatch --array=... sets them)
        arrays = {
            "one task": [{"SLURM_ARRAY_TASK_ID": 0, "SLURM_ARRAY_TASK_COUNT": 1}],
            "4 tasks": [{"SLURM_ARRAY_TASK_ID": i, "SLURM_ARRAY_TASK_COUNT": 4}
                        for i in range(4)],
            "more tasks than models": [{"SLURM_ARRAY_TASK_ID": i, "SLURM_ARRAY_TASK_COUNT": 13}
                                       for i in range(13)],
            "--array=1-3, no count": [{"SLURM_ARRAY_TASK_ID": i, "SLURM_ARRAY_TASK_MIN": 1,
                                       "SLURM_ARRAY_TASK_MAX": 3} for i in (3, 1, 2)],
            "--array=0-6:3": [{"SLURM_ARRAY_TASK_ID": i, "SLURM_ARRAY_TASK_MIN": 0,
                               "SLURM_ARRAY_TASK_MAX": 6, "SLURM_ARRAY_TASK_STEP": 3,
                               "SLURM_ARRAY_TASK_COUNT": 3} for i in (0, 3, 6)],
        }
        for number, (name, tasks) in enumerate(arrays.items()):
            with self.subTest(name):
                outdir = "out%d" % number
                statuses = []
                for variables in tasks:
                    result = self.convert(dict(variables, SLURM_CPUS_PER_TASK=2), outdir=outdir)
                    statuses.append(result.returncode)
                    self.assertIn(result.returncode, (0, 1), result.stderr)
                self.assertEqual(statuses.count(1), 1)  # the task with the broken model
                self.assert_converted(self.GOOD, outdir)
                written = [f for _, _, files in os.walk(os.path.join(self.dir, outdir, "models"))
                           for f in files]
                self.assertEqual(len(written), len(self.GOOD))
                reports = self.task_reports(outdir)
                self.assertEqual(len(reports), len(tasks))
                self.assert_each_model_once(reports)

                merged = self.merge(outdir)
                self.assertEqual(merged.returncode, 1, merged.stderr)  # a model failed
                self.assertIn("1 failed, 8 written", merged.stdout)
                report = read_report(os.path.join(self.dir, outdir, "report.jsonl"))
                self.assert_each_model_once({"merged": report})

    @needs_batch_mode
    def test_a_task_run_again_alone_converts_only_what_is_missing(self):
        tasks = [{"SLURM_ARRAY_TASK_ID": i, "SLURM_ARRAY_TASK_COUNT": 3} for i in range(3)]
        failing = [t for t in tasks if self.convert(t, tasks=3).returncode == 1]
        self.assertEqual(len(failing), 1)
        before = {m: os.stat(self.output(m)).st_mtime_ns for m in self.GOOD}
        self.repair()
        # sbatch --array=K: an array of one task, whose chunk --tasks still finds.
        rerun = failing[0]["SLURM_ARRAY_TASK_ID"]
        again = self.convert({"SLURM_ARRAY_TASK_ID": rerun, "SLURM_ARRAY_TASK_COUNT": 1,
                              "SLURM_ARRAY_TASK_MIN": rerun, "SLURM_ARRAY_TASK_MAX": rerun},
                             tasks=3)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assert_converted(self.models)
        self.assertEqual({m: os.stat(self.output(m)).st_mtime_ns for m in self.GOOD}, before)
        merged = self.merge()
        self.assertEqual(merged.returncode, 0, merged.stderr)
        report = read_report(os.path.join(self.dir, "out", "report.jsonl"))
        self.assertEqual(len(report), len(self.models))
        again = self.task_reports()["task-%d-of-3.jsonl" % rerun]
        self.assertEqual(sorted(e["status"] for e in again)[0], "skipped")
        self.assertEqual([os.path.basename(e["input"]) for e in again if e["status"] == "written"],
                         ["broken.obj"])

    @needs_batch_mode
    def test_the_merge_names_models_whose_task_never_ran(self):
        for task in (0, 2):
            self.convert({"SLURM_ARRAY_TASK_ID": task, "SLURM_ARRAY_TASK_COUNT": 3})
        merged = self.merge()
        self.assertEqual(merged.returncode, 1)
        self.assertRegex(merged.stderr, r"\d+ of 9 models have no report")
        middle = self.models[3:6]
        for model in middle:
            self.assertIn(repr(model), merged.stderr)

    @needs_batch_mode
    def test_the_merge_refuses_a_model_reported_twice_and_reports_of_other_arrays(self):
        for task in range(2):
            self.convert({"SLURM_ARRAY_TASK_ID": task, "SLURM_ARRAY_TASK_COUNT": 2})
        folder = os.path.join(self.dir, "out", ".reports")
        with open(os.path.join(folder, "task-0-of-2.jsonl")) as first:
            copied = first.read().splitlines()[0] + "\n"
        second = os.path.join(folder, "task-1-of-2.jsonl")
        with open(second) as report:
            write(second, copied + report.read())
        merged = self.merge()
        self.assertEqual(merged.returncode, 1)
        self.assertIn("is reported twice", merged.stderr)
        os.remove(second)
        write(os.path.join(folder, "task-0-of-3.jsonl"), copied)
        merged = self.merge()
        self.assertEqual(merged.returncode, 1)
        self.assertIn("reports of arrays of 2 and 3 tasks", merged.stderr)

    @needs_batch_mode
    def test_a_stopped_task_stops_its_translator_and_ends_by_the_signal(self):
        fifo = os.path.join(self.dir, "models", "a", "waiting.obj")
        os.mkfifo(fifo)  # a model whose reader waits until the end of time
        write(self.list, "models/a/waiting.obj\n")
        environment = dict(os.environ, MIVO_TRANSLATE=fixtures.TOOL, SLURM_ARRAY_TASK_ID="0",
                           SLURM_ARRAY_TASK_COUNT="1")
        with open(os.path.join(self.dir, "errors"), "w+") as errors:
            task = subprocess.Popen([ARRAY, "convert", "models.txt", "out"], cwd=self.dir,
                                    env=environment, stderr=errors)
            deadline = time.monotonic() + 30
            while not any("--worker" in command_line(pid) for pid in descendants(task.pid)):
                self.assertLess(time.monotonic(), deadline, "the task started no translator")
                time.sleep(0.05)  # until the translator's worker waits on the FIFO
            time.sleep(0.5)
            started = [pid for pid in descendants(task.pid) if
                       command_line(pid).startswith(fixtures.TOOL)]
            try:
                task.send_signal(signal.SIGTERM)
                self.assertEqual(task.wait(timeout=60), -signal.SIGTERM)
                time.sleep(0.5)
                left = [pid for pid in started if alive(pid)]
                self.assertEqual(left, [], "processes of the task left running")
            finally:
                for pid in started:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass

    @needs_batch_mode
    def test_two_models_of_a_folder_that_would_write_one_file_leave_the_others_converted(self):
        write_ply(os.path.join(self.dir, "models", "a", "cube0.ply"), *unit_cube())
        # The folder after the refused one is converted all the same.
        write(self.list, "models/a/cube0.obj\nmodels/a/cube0.ply\nmodels/c d/with space.obj\n")
        result = self.convert({"SLURM_ARRAY_TASK_ID": 0, "SLURM_ARRAY_TASK_COUNT": 1})
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assert_converted(["models/c d/with space.obj"])
        self.assertFalse(os.path.exists(self.output("models/a/cube0.obj")))
        merged = self.merge()
        self.assertEqual(merged.returncode, 1)
        self.assertIn("2 of 3 models have no report", merged.stderr)

    def test_tasks_outside_a_range_and_lists_that_leave_the_folder_are_refused(self):
        cases = [({"SLURM_ARRAY_TASK_ID": 4, "SLURM_ARRAY_TASK_COUNT": 4}, "not one of 4 tasks"),
                 ({"SLURM_ARRAY_TASK_ID": 5, "SLURM_ARRAY_TASK_MIN": 1, "SLURM_ARRAY_TASK_COUNT":
                   3}, "not one of 3 tasks"),
                 ({"SLURM_ARRAY_TASK_ID": 3, "SLURM_ARRAY_TASK_MIN": 0, "SLURM_ARRAY_TASK_STEP":
                   2, "SLURM_ARRAY_TASK_COUNT": 3}, "give the array as a range"),
                 ({"SLURM_ARRAY_TASK_COUNT": 2}, "SLURM_ARRAY_TASK_ID is not set"),
                 ({"SLURM_ARRAY_TASK_ID": 3, "SLURM_ARRAY_TASK_COUNT": 1}, "not one of --tasks 3")]
        for variables, message in cases:
            with self.subTest(variables):
                result = self.convert(variables, tasks=3 if "--tasks" in message else None)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out", "models")))
        for entry in ("../elsewhere.obj", "/abs/model.obj", "models/../../x.obj"):
            with self.subTest(entry):
                write(self.list, "models/top.obj\n%s\n" % entry)
                result = self.convert({"SLURM_ARRAY_TASK_ID": 0, "SLURM_ARRAY_TASK_COUNT": 1})
                self.assertEqual(result.returncode, 1)
                self.assertIn("is not below the working directory", result.stderr)

    @needs_batch_mode
    def test_submit_hands_sbatch_an_array_and_a_merge_after_it(self):
        # An sbatch of our own records what it is asked, then runs each task as Slurm would.
        bin_dir = os.path.join(self.dir, "fake-bin")
        os.mkdir(bin_dir)
        calls = os.path.join(self.dir, "sbatch-calls")
        sbatch = write(os.path.join(bin_dir, "sbatch"), """#!/usr/bin/python3
import json, os, re, subprocess, sys
with open(%r, "a") as calls:
    calls.write(json.dumps(sys.argv[1:]) + "\\n")
args = sys.argv[1:]
wrap = args[args.index("--wrap") + 1]
ranges = [a for a in args if a.startswith("--array=")]
if ranges:
    low, high = map(int, re.fullmatch(r"--array=(\\d+)-(\\d+)", ranges[0]).groups())
    for task in range(low, high + 1):
        subprocess.run(["sh", "-c", wrap], env=dict(os.environ, SLURM_ARRAY_TASK_ID=str(task),
                       SLURM_ARRAY_TASK_MIN=str(low), SLURM_ARRAY_TASK_MAX=str(high)), stdout=sys.stderr)
    print("4242")
else:
    subprocess.run(["sh", "-c", wrap], stdout=sys.stderr)
    print("4243;cluster")
""" % calls)
        os.chmod(sbatch, stat.S_IRWXU)
        environment = dict(os.environ, MIVO_TRANSLATE=fixtures.TOOL,
                           PATH=bin_dir + os.pathsep + os.environ["PATH"])
        result = subprocess.run([ARRAY, "submit", "models.txt", "out", "3", "--ascii"],
                                cwd=self.dir, capture_output=True, text=True, timeout=300,
                                env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("array 4242 (3 tasks), merge 4243", result.stdout)
        with open(calls) as made:
            array, merge = [json.loads(line) for line in made]
        self.assertIn("--array=0-2", array)
        self.assertIn("--dependency=afterany:4242", merge)
        self.assert_converted(self.GOOD)
        with open(self.output(self.GOOD[0]), "rb") as written:
            self.assertTrue(written.read().startswith(b"solid "))  # the options reached the tasks
        self.assert_each_model_once(self.task_reports())
        self.assertEqual(len(read_report(os.path.join(self.dir, "out", "report.jsonl"))), 9)


if __name__ == "__main__":
    fixtures.main(__doc__)
