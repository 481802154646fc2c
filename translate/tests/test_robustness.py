#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of mivo-translate against what breaks a converter in a pipeline: damaged
files, an output that is the input, signals, standard output, a per-part run that fails, a
directory that takes no new files, exit statuses, and the README's recipe for a folder.

Usage: /usr/bin/python3 test_robustness.py PATH/TO/mivo-translate [unittest options]
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import fixtures
from fixtures import (REPO, TRIANGLE, ToolTest, children, geometry, run, unit_cube, write,
                      write_gltf, write_grid_ply, write_off, write_parts_gltf, write_ply)

ONE_ERROR_LINE = r"\Amivo-translate: error: [^\n]+\n\Z"


def cube_files(directory):
    """The unit cube in each format whose damage the translator must survive."""
    points, triangles = unit_cube()
    return {
        "binary.ply": write_ply(os.path.join(directory, "binary.ply"), points, triangles),
        "ascii.ply": write_ply(os.path.join(directory, "ascii.ply"), points, triangles,
                               binary=False),
        "cube.off": write_off(os.path.join(directory, "cube.off"), points, triangles),
        "cube.gltf": write_gltf(os.path.join(directory, "cube.gltf"), [],
                                [[(points, triangles, None)]], [{"mesh": 0}], [0]),
        "cube.glb": write_gltf(os.path.join(directory, "cube.glb"), [],
                               [[(points, triangles, None)]], [{"mesh": 0}], [0]),
    }


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as status:
            return status.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


class DamagedFiles(ToolTest):
    def assertFailsCleanly(self, result, words, case):
        self.assertEqual(result.returncode, 1, (case, result.stderr))
        self.assertRegex(result.stderr, ONE_ERROR_LINE, case)
        self.assertIn(words, result.stderr, case)
        self.assertEqual(os.listdir(self.out), [], case)

    def test_files_cut_short_fail_in_one_line_without_output(self):
        output = os.path.join(self.out, "x.stl")
        for name, whole in cube_files(self.dir).items():
            with open(whole, "rb") as source:
                data = source.read()
            self.assertEqual(run(whole, output).returncode, 0, name)
            os.unlink(output)
            cut = os.path.join(self.dir, "cut-" + name)
            for length in sorted({1, 10, 40} | {len(data) * k // 10 for k in range(1, 10)}):
                with open(cut, "wb") as out:
                    out.write(data[:length])
                result = run(cut, output)
                self.assertFailsCleanly(result, '"%s"' % cut, (name, length))

    def test_an_obj_cut_short_is_converted_as_far_as_it_goes_with_a_warning(self):
        points, triangles = unit_cube()
        text = ("".join("v %g %g %g\n" % p for p in points) +
                "".join("f %d %d %d\n" % tuple(i + 1 for i in t) for t in triangles))
        cut = write(os.path.join(self.dir, "cut.obj"), text[:text.rindex("f ") + 5])
        report = self.translate(cut, os.path.join(self.out, "x.stl"))
        self.assertIn('warning: "%s" seems cut short: what it holds up to the cut was converted\n'
                      % cut, report)
        self.assertEqual(len(geometry(os.path.join(self.out, "x.stl"))), 11)
        self.assertEqual(self.translate("-q", cut, os.path.join(self.out, "x.stl")), "")

    def test_a_reader_that_crashes_hangs_or_runs_out_of_memory_ends_in_one_line(self):
        points, _ = unit_cube()
        # A face without corners, which made assimp's triangulation abort, is refused first.
        cornerless = write_ply(os.path.join(self.dir, "cornerless.ply"), points, [()])
        fifo = os.path.join(self.dir, "never.obj")  # nobody writes: the reader waits for ever
        os.mkfifo(fifo)
        # 30 nodes, each listing the next one twice: 2^30 instances of one triangle.
        doubling = write_gltf(os.path.join(self.dir, "doubling.gltf"), [], [[TRIANGLE]],
                              [{"children": [i + 1, i + 1]} for i in range(30)] + [{"mesh": 0}],
                              [0])
        # 2^12 instances of 10000 triangles: little to read, gigabytes once they are placed.
        strip = [(i, k % 2, 0) for i in range(5001) for k in range(2)]
        many = write_gltf(os.path.join(self.dir, "many.gltf"), [],
                          [[(strip, [(i, i + 1, i + 2) for i in range(10000)], None)]],
                          [{"children": [i + 1, i + 1]} for i in range(12)] + [{"mesh": 0}], [0])
        cases = [(["--timeout", "1", fifo],
                  'could not read "%s": gave up after 1 s (--timeout)' % fifo),
                 ([cornerless], 'file format not understood "%s"' % cornerless),
                 (["--max-memory", "200M", doubling],
                  'could not read "%s": the reader needed more than 200 MiB of memory '
                  '(--max-memory)' % doubling),
                 (["--max-memory", "1G", many],
                  "GiB once its instances are placed, more than the 1.0 GiB allowed "
                  "(--max-memory)")]
        for args, words in cases:
            start = time.monotonic()
            result = run(*args, os.path.join(self.out, "x.stl"))
            self.assertFailsCleanly(result, words, args)
            self.assertLess(time.monotonic() - start, 20, args)
        # A reader that crashes while it reads: the one line names the signal (one that the
        # sanitizers leave to its default action).
        process = subprocess.Popen([fixtures.TOOL, fifo, os.path.join(self.out, "x.stl")],
                                   stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10
        while not children(process.pid):
            self.assertLess(time.monotonic(), deadline, "no reader process appeared")
            time.sleep(0.001)
        os.kill(children(process.pid)[0], signal.SIGILL)
        _, stderr = process.communicate(timeout=30)
        self.assertFailsCleanly(subprocess.CompletedProcess([], process.returncode, "", stderr),
                                'could not read "%s": the reader crashed (signal 4)' % fifo,
                                "crash")

    def test_a_chain_of_nodes_100000_deep_is_read(self):
        deep = write_gltf(os.path.join(self.dir, "deep.gltf"), [], [[TRIANGLE]],
                          [{"children": [i + 1]} for i in range(99999)] + [{"mesh": 0}], [0])
        self.translate(deep, os.path.join(self.out, "x.stl"))
        self.assertEqual(len(geometry(os.path.join(self.out, "x.stl"))), 1)


class OutputOverInput(ToolTest):
    def test_the_input_is_never_written_over_whatever_the_name(self):
        source = write_ply(os.path.join(self.dir, "m.ply"), *unit_cube())
        with open(source, "rb") as original:
            before = original.read()
        link = os.path.join(self.dir, "link.stl")
        os.symlink(source, link)
        hard = os.path.join(self.dir, "hard.stl")
        os.link(source, hard)
        cases = [([source, source], None), ([source, link], None), ([source, hard], None),
                 ([link, source], None), ([source, "-"], "ab")]
        for args, stdout_mode in cases:
            if stdout_mode:
                with open(source, stdout_mode) as stdout:
                    result = run(*args, stdout=stdout)
            else:
                result = run(*args)
            self.assertEqual(result.returncode, 1, args)
            self.assertRegex(result.stderr, ONE_ERROR_LINE, args)
            self.assertIn("refusing to write over it", result.stderr, args)
            with open(source, "rb") as now:
                self.assertEqual(now.read(), before, args)


class Signals(ToolTest):
    """A signal ends the run by that same signal, the previous output whole and no file of the
    run's left; the worker process goes with it."""

    def test_each_stop_signal_while_reading_and_while_writing(self):
        source = write_grid_ply(os.path.join(self.dir, "grid.ply"), 600)
        output = os.path.join(self.out, "grid.stl")
        previous = b"the previous output\n"
        cut = {"reading": 0, "writing": 0}
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            for phase in ("reading", "writing"):
                case = (signal.Signals(number).name, phase)
                with open(output, "wb") as out:
                    out.write(previous)
                process = subprocess.Popen([fixtures.TOOL, "--ascii", source, output],
                                           stderr=subprocess.PIPE, text=True)
                reader = self.wait_for_reader(process)
                if phase == "writing":
                    while not self.writes_into(reader, self.out) and process.poll() is None:
                        time.sleep(0.001)
                process.send_signal(number)
                _, stderr = process.communicate(timeout=30)
                if process.returncode == 0:
                    continue  # the run was over before the signal came: nothing to see
                cut[phase] += 1
                self.assertEqual(process.returncode, -number, case)
                self.assertTrue(stderr.endswith("mivo-translate: interrupted\n"), (case, stderr))
                self.assertFalse(alive(reader), case)
                self.assertEqual(os.listdir(self.out), ["grid.stl"], case)
                with open(output, "rb") as out:
                    self.assertEqual(out.read(), previous, case)
        self.assertTrue(all(cut.values()), cut)

    @staticmethod
    def writes_into(pid, directory):
        """Whether the process holds a file of the directory open: the file it writes."""
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                try:
                    if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith(directory + "/"):
                        return True
                except OSError:
                    pass
        except OSError:
            pass
        return False

    def wait_for_reader(self, process):
        deadline = time.monotonic() + 10
        while not children(process.pid):
            self.assertLess(time.monotonic(), deadline, "no reader process appeared")
            time.sleep(0.0005)
        return children(process.pid)[0]

    def test_file_size_limit_and_a_closed_pipe_are_write_errors_with_the_reason(self):
        source = write_grid_ply(os.path.join(self.dir, "grid.ply"), 100)
        output = os.path.join(self.out, "grid.stl")
        with open(output, "wb") as out:
            out.write(b"old")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (10000, 10000))

        result = run(source, output, preexec_fn=small_files)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, ONE_ERROR_LINE)
        self.assertIn("File too large", result.stderr)
        self.assertEqual(os.listdir(self.out), ["grid.stl"])
        with open(output, "rb") as out:
            self.assertEqual(out.read(), b"old")

        process = subprocess.Popen([fixtures.TOOL, source, "-"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        process.stdout.read(100)
        process.stdout.close()
        stderr = process.communicate(timeout=30)[1].decode()
        self.assertEqual(process.returncode, 1, stderr)
        self.assertRegex(stderr, ONE_ERROR_LINE)
        self.assertIn("Broken pipe", stderr)


class StandardOutput(ToolTest):
    def test_dash_writes_to_standard_output_in_place(self):
        source = write_ply(os.path.join(self.dir, "m.ply"), *unit_cube())
        piped = subprocess.run([fixtures.TOOL, source, "-"], capture_output=True, timeout=60)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertIn(b"wrote standard output (12 facets, 684 bytes)\n", piped.stderr)
        path = os.path.join(self.out, "piped.stl")
        with open(path, "wb") as out:
            out.write(piped.stdout)
        self.assertEqual(len(geometry(path)), 12)
        # Opened to append: what stood there stays.
        appended = os.path.join(self.out, "appended.stl")
        with open(appended, "wb") as out:
            out.write(b"kept")
        with open(appended, "ab") as out:
            self.assertEqual(run("--ascii", source, "-", stdout=out).returncode, 0)
        with open(appended, "rb") as out:
            text = out.read()
        self.assertTrue(text.startswith(b"keptsolid "), text[:20])
        self.assertEqual(text.count(b"endfacet"), 12)


class PerPartFailure(ToolTest):
    def test_a_failed_per_part_run_names_the_files_it_wrote_before(self):
        source = write_parts_gltf(os.path.join(self.dir, "m.gltf"),
                                  [("Aaa", None, 0, 1), ("Bbb", None, 3, 1), ("Ccc", None, 6, 1)])
        os.mkdir(os.path.join(self.out, "m_Bbb.stl"))  # the second part's name is taken
        result = run("--per-part", source, os.path.join(self.out, "m.stl"))
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 2, result.stderr)
        self.assertRegex(lines[0], r"^mivo-translate: error: .*m_Bbb\.stl")
        self.assertEqual(lines[1], 'mivo-translate: kept 1 file written before the failure: "%s"'
                         % os.path.join(self.out, "m_Aaa.stl"))
        self.assertEqual(sorted(os.listdir(self.out)), ["m_Aaa.stl", "m_Bbb.stl"])
        self.assertEqual(len(geometry(os.path.join(self.out, "m_Aaa.stl"))), 12)


class OtherUser:
    """A user made for the test with useradd and removed after it, who runs a copy of the tool
    in a directory of the test's (the build tree may be closed to other users)."""

    def __init__(self, directory):
        self.name = "mivo-t%d" % os.getpid()
        build = os.path.dirname(os.path.dirname(fixtures.TOOL))
        for folder in ("bin", "lib"):
            os.mkdir(os.path.join(directory, folder))
        self.tool = shutil.copy(fixtures.TOOL, os.path.join(directory, "bin"))
        for library in os.listdir(os.path.join(build, "lib")):
            if ".so" in library:
                shutil.copy(os.path.join(build, "lib", library), os.path.join(directory, "lib"),
                            follow_symlinks=False)

    def __enter__(self):
        subprocess.run(["useradd", "-M", "-U", "-s", "/usr/sbin/nologin", self.name], check=True,
                       capture_output=True)
        import pwd
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        return self

    def __exit__(self, *exc):
        subprocess.run(["userdel", self.name], capture_output=True)

    def run(self, *args):
        return subprocess.run([self.tool, *args], capture_output=True, text=True, timeout=60,
                              user=self.uid, group=self.gid, extra_groups=[])


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a second user with useradd")
class DirectoryThatTakesNoNewFiles(unittest.TestCase):
    def test_an_existing_writable_file_is_written_and_a_new_one_refused_before_reading(self):
        top = tempfile.mkdtemp(prefix="mivo-dir-")
        os.chmod(top, 0o755)
        try:
            with OtherUser(top) as user:
                source = write_ply(os.path.join(top, "m.ply"), *unit_cube())
                fifo = os.path.join(top, "never.obj")  # reading it would wait for ever
                os.mkfifo(fifo)
                os.chmod(fifo, 0o644)
                shared = os.path.join(top, "closed")  # root's, 0755: no new files for the user
                os.mkdir(shared)
                mine = os.path.join(shared, "mine.stl")
                write(mine, "the user's old content")
                os.chown(mine, user.uid, user.gid)
                result = user.run(source, mine)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(geometry(mine)), 12)
                self.assertEqual(os.stat(mine).st_uid, user.uid)
                result = user.run("--timeout", "30", fifo, os.path.join(shared, "new.stl"))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, ONE_ERROR_LINE)
                self.assertIn("Permission denied", result.stderr)
                self.assertEqual(os.listdir(shared), ["mine.stl"])
        finally:
            shutil.rmtree(top)


class ExitStatuses(ToolTest):
    def test_usage_errors_are_status_2(self):
        source = write_ply(os.path.join(self.dir, "m.ply"), *unit_cube())
        out = os.path.join(self.out, "x.stl")
        cases = [[source], ["--bogus", source, out], ["--units", "furlong", source, out],
                 ["--up", "x", source, out], ["--model-up", "y", source, out],
                 ["--model-units", "mm", source, out], ["--timeout", "0", source, out],
                 ["--max-memory", "lots", source, out], ["--per-part", source, "-"],
                 ["--units"]]
        for args in cases:
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertRegex(result.stderr, ONE_ERROR_LINE, args)
            self.assertEqual(os.listdir(self.out), [], args)


class FolderRecipe(ToolTest):
    def test_the_readme_recipe_converts_a_folder_one_process_a_model(self):
        with open(os.path.join(REPO, "README.md")) as readme:
            text = readme.read()
        recipe = re.search(r"<!-- folder recipe -->\s*```sh\n(.*?)```", text, re.S).group(1)
        os.makedirs(os.path.join(self.dir, "build", "bin"))
        os.symlink(fixtures.TOOL, os.path.join(self.dir, "build", "bin", "mivo-translate"))
        models = os.path.join(self.dir, "models")
        os.makedirs(os.path.join(models, "sub"))
        points, triangles = unit_cube()
        names = []
        for i in range(4):
            names.append("ply%d" % i)
            write_ply(os.path.join(models, "ply%d.ply" % i), points, triangles)
        write_parts_gltf(os.path.join(models, "sub", "parts.gltf"), [("A", None, 0, 2)])
        write(os.path.join(models, "broken.obj"), "v 0 0 0\n")  # fails, the others go on
        result = subprocess.run(["sh", "-c", recipe], cwd=self.dir, capture_output=True,
                                text=True, timeout=120)
        self.assertNotEqual(result.returncode, 0, result.stderr)  # one model failed
        self.assertIn("broken.obj", result.stderr)
        written = sorted(os.listdir(os.path.join(self.dir, "out")))
        self.assertEqual(written, sorted([n + ".stl" for n in names] + ["parts.stl"]))
        self.assertEqual(len(geometry(os.path.join(self.dir, "out", "parts.stl"))), 24)


if __name__ == "__main__":
    fixtures.main(__doc__)
