#!/usr/bin/env python3
"""The certification suite's driver through scripts/simulate, with a stand-in
host (fake_host.py) that crashes, hangs, fails or passes per configuration
as its plan says: the matrix, the parallel runs and their bounds, the
verdicts and exit codes, the waivers, the re-run of what failed and the
bundle."""

import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SIMULATE = os.path.join(ROOT, "scripts", "simulate")
FAKE_HOST = os.path.join(HERE, "fake_host.py")
RUNTIME_NAMES = ["app-argb", "app-nv21", "app-direct",
                 "terrabox-argb", "terrabox-nv21", "terrabox-direct"]


def summary(folder):
    with open(os.path.join(folder, "suite-summary.txt")) as f:
        return dict(line.rstrip("\n").split(" ", 1) for line in f if line.strip())


class SuiteTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kavro-suite-test-")
        self.runtime = os.path.join(self.scratch, "libMakerRuntime.so")
        with open(self.runtime, "wb") as f:
            f.write(b"a maker's runtime build")
        self.log = os.path.join(self.scratch, "host.log")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def suite(self, *args, plan="", jobs="3", cwd=None):
        env = dict(os.environ, KAVRO_SIM_HOST=FAKE_HOST, KAVRO_JOBS=jobs,
                   FAKE_HOST_PLAN=plan, FAKE_HOST_LOG=self.log)
        return subprocess.run([SIMULATE] + list(args), cwd=cwd or self.scratch, env=env,
                              capture_output=True, text=True, timeout=120)

    def started(self):
        with open(self.log) as f:
            return [line.split()[1] for line in f if line.startswith("START")]

    def test_runtime_matrix_crash_hang_and_failure_each_fail_their_own_configuration(self):
        out = os.path.join(self.scratch, "suite")
        began = time.monotonic()
        run = self.suite("--suite", "--runtime", self.runtime, "--out", out, "--timeout", "3",
                         plan="app-nv21=signal;terrabox-argb=hang;app-direct=fail:timing."
                              "getHeadPose;terrabox-direct=problems")
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        # The hang is stopped at its bound and the others go on beside it.
        self.assertLess(time.monotonic() - began, 30)
        s = summary(out)
        self.assertEqual(s["verdict"], "failed")
        self.assertEqual(sorted(self.started()), sorted(RUNTIME_NAMES))
        expected = {"app-argb": "passed", "app-nv21": "failed", "app-direct": "failed",
                    "terrabox-argb": "failed", "terrabox-nv21": "passed",
                    "terrabox-direct": "failed"}
        self.assertEqual({k[len("configuration."):]: v for k, v in s.items()
                          if k.startswith("configuration.")}, expected)
        self.assertEqual(s["failure.app-nv21.session.crash"], "failed")
        self.assertEqual(s["failure.terrabox-argb.session.timeout"], "failed")
        self.assertEqual(s["failure.app-direct.timing.getHeadPose"], "failed")
        self.assertEqual(s["failure.terrabox-direct.session.problems"], "failed")
        self.assertEqual(s["failures"], "4")
        with open(os.path.join(out, "suite.json")) as f:
            suite = json.load(f)
        by_name = {c["name"]: c for c in suite["configurations"]}
        self.assertEqual(by_name["app-nv21"]["outcome"]["signal"], 11)
        self.assertIn("1.5 ms", by_name["app-direct"]["failures"][0]["text"])
        self.assertEqual(by_name["terrabox-direct"]["failures"][0]["text"], "2 JNI warnings")
        # The rate and the size are the runtime's: not swept, not passed on;
        # the two seconds of frames are split over the session's cycles.
        self.assertEqual(by_name["app-argb"]["args"],
                         ["--runtime", self.runtime, "--camera", "argb", "--frames", "60",
                          "--cycles", "2"])
        self.assertIn("--terrabox", by_name["terrabox-nv21"]["args"])

    def test_sessions_run_side_by_side_up_to_the_job_count(self):
        for jobs, most in (("1", 1), ("4", 4)):
            os.remove(self.log) if os.path.exists(self.log) else None
            run = self.suite("--suite", "--runtime", self.runtime, "--out",
                             os.path.join(self.scratch, "jobs" + jobs), jobs=jobs)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            running, peak = 0, 0
            with open(self.log) as f:
                events = sorted((float(t), what) for what, _, t, _ in (l.split() for l in f))
            for _, what in events:
                running += 1 if what == "START" else -1
                peak = max(peak, running)
            self.assertEqual(peak, most)

    def test_an_interrupted_suite_stops_its_sessions(self):
        env = dict(os.environ, KAVRO_SIM_HOST=FAKE_HOST, KAVRO_JOBS="3", FAKE_HOST_PLAN="*=hang",
                   FAKE_HOST_LOG=self.log)
        # A bound far beyond the test's: only the interrupt stops the sessions.
        suite = subprocess.Popen([SIMULATE, "--suite", "--runtime", self.runtime, "--timeout",
                                  "600", "--out", os.path.join(self.scratch, "stopped")], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while len(self.started() if os.path.exists(self.log) else []) < 3:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        suite.send_signal(signal.SIGINT)
        try:
            code = suite.wait(timeout=20)
        except subprocess.TimeoutExpired:
            code = None
        finally:
            suite.kill()
            suite.wait()
            with open(self.log) as f:
                pids = [int(line.split()[3]) for line in f]
            alive = []
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)  # none should be left to stop
                    alive.append(pid)
                except ProcessLookupError:
                    pass
        self.assertEqual(code, 130)
        self.assertIn("interrupted", suite.stderr.read())
        suite.stderr.close()
        self.assertEqual((len(pids), alive), (3, []))  # nothing more started, nothing left

    def test_against_the_simulated_runtime_the_matrix_adds_rates_and_sizes(self):
        out = os.path.join(self.scratch, "plugin")
        run = self.suite("--suite", "--plugin", self.runtime, "--out", out, "--frames", "5",
                         jobs="8")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        names = [k[len("configuration."):] for k in summary(out) if k.startswith("configuration.")]
        self.assertEqual(len(names), 36)
        for layout in ("app", "terrabox"):
            for camera in ("argb", "nv21", "direct"):
                for hz in ("60hz", "72hz", "90hz"):
                    for size in ("640x480", "1920x1080"):
                        self.assertIn("-".join((layout, camera, hz, size)), names)

    def test_waivers_turn_named_failures_into_waived_ones(self):
        plan = ("app-nv21=crash;app-argb=fail:timing.getHeadPose;app-direct=fail:timing.getHeadPose;"
                "terrabox-*=fail:timing.getHeadPose")
        waivers = os.path.join(self.scratch, "waivers.txt")
        with open(waivers, "w") as f:
            f.write("# accepted for this release\n\n"
                    "timing.getHeadPose  app-direct  the host machine was loaded\n"
                    "timing.getHeadPose  terrabox-*  known on the Terrabox layout, ticket 12\n")

        def with_waivers(name, code):
            out = os.path.join(self.scratch, name)
            run = self.suite("--suite", "--runtime", self.runtime, "--out", out, "--waivers",
                             waivers, plan=plan)
            self.assertEqual(run.returncode, code, run.stdout + run.stderr)
            return run, summary(out) if code != 2 else None

        run, s = with_waivers("w1", 3)
        # The crash is not waived, nor the failure of a configuration no waiver names.
        self.assertEqual(s["configuration.app-nv21"], "failed")
        self.assertEqual(s["configuration.app-argb"], "failed")
        self.assertEqual(s["configuration.app-direct"], "waived")
        self.assertEqual(s["configuration.terrabox-argb"], "waived")
        self.assertEqual(s["failures"], "2")
        self.assertEqual(s["failures_waived"], "4")
        self.assertIn("waived (known on the Terrabox layout, ticket 12)", run.stdout)
        with open(waivers, "a") as f:
            f.write("session.crash app-nv21 the simulated crash\n"
                    "timing.getHeadPose app-argb accepted for this build\n"
                    "config * a waiver that names nothing\n")
        run, s = with_waivers("w2", 0)
        self.assertEqual((s["verdict"], s["failures"], s["failures_waived"], s["waivers_unused"]),
                         ("passed", "0", "6", "1"))
        self.assertIn("waiver of line 7 (config in *) named no failure", run.stdout)
        with open(os.path.join(self.scratch, "w2", "report.html")) as f:
            report = f.read()
        self.assertIn("the simulated crash", report)
        # A line without its reason is refused before anything runs.
        with open(waivers, "a") as f:
            f.write("timing.getVsyncData app-argb\n")
        os.remove(self.log)
        run, _ = with_waivers("w3", 2)
        self.assertIn("line 8", run.stderr)
        self.assertFalse(os.path.exists(self.log))

    def test_warnings_pass_unless_strict(self):
        for strict, code, verdict in ((False, 0, "passed"), (True, 3, "failed")):
            out = os.path.join(self.scratch, "strict%d" % strict)
            run = self.suite("--suite", "--runtime", self.runtime, "--out", out,
                             *(["--strict"] if strict else []), plan="app-argb=warn:timing.getHeadPose")
            self.assertEqual(run.returncode, code, run.stdout + run.stderr)
            s = summary(out)
            self.assertEqual((s["warnings"], s["configuration.app-argb"]), ("1", verdict))
            self.assertEqual(s["warning.app-argb.timing.getHeadPose"], "warned")

    def test_rerun_failed_runs_only_what_failed_and_keeps_the_rest(self):
        out = os.path.join(self.scratch, "first")
        run = self.suite("--suite", "--runtime", self.runtime, "--out", out, "--cycles", "3",
                         plan="app-nv21=crash;terrabox-direct=broken")
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        # The crash's thread and place, as the session gave them.
        self.assertIn("app-nv21 session.crash: crashed (SIGSEGV) outside any call the host or the "
                      "inspectors follow; on thread 4242 (MakerWatch), a thread of the runtime's "
                      "own; at WatchLoop() in /maker/libMakerRuntime.so", run.stdout + run.stderr)
        os.remove(self.log)
        # In another folder: the rest is taken over, with its files.
        again = os.path.join(self.scratch, "again")
        run = self.suite("--rerun-failed", "first", "--out", again)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(self.started()), ["app-nv21", "terrabox-direct"])
        s = summary(again)
        self.assertEqual(s["configurations"], "6")
        self.assertEqual(s["verdict"], "passed")
        self.assertTrue(os.path.isfile(os.path.join(again, "configurations", "app-argb",
                                                    "summary.txt")))
        with open(os.path.join(again, "suite.json")) as f:
            suite = json.load(f)
        self.assertEqual(len(suite["runs"]), 2)
        self.assertEqual(sorted(c["name"] for c in suite["configurations"] if not c["carried"]),
                         ["app-nv21", "terrabox-direct"])
        # With the earlier suite's cycles, its two seconds of frames over them.
        rerun = [c for c in suite["configurations"] if c["name"] == "app-nv21"][0]
        self.assertEqual(rerun["args"][-4:], ["--frames", "40", "--cycles", "3"])
        # A failure that --only leaves out of the re-run stays a failure.
        os.remove(self.log)
        only = os.path.join(self.scratch, "only")
        run = self.suite("--rerun-failed", "first", "--only", "app-*", "--out", only)
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        self.assertEqual(self.started(), ["app-nv21"])
        s = summary(only)
        self.assertEqual((s["configurations"], s["configuration.terrabox-direct"]),
                         ("6", "failed"))
        # In place, a re-run of a suite with nothing failed runs nothing.
        os.remove(self.log)
        run = self.suite("--rerun-failed=" + again)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertFalse(os.path.exists(self.log))
        # Another build of the runtime is a new suite, not a re-run.
        run = self.suite("--suite", "--runtime", self.runtime, "--out", out, plan="app-argb=crash")
        with open(self.runtime, "ab") as f:
            f.write(b", rebuilt")
        run = self.suite("--rerun-failed", out)
        self.assertEqual(run.returncode, 2)
        self.assertIn("the runtime changed since the suite", run.stderr)

    def test_a_new_suite_leaves_no_configuration_of_an_earlier_one(self):
        out = os.path.join(self.scratch, "suite")
        run = self.suite("--suite", "--out", out, "--frames", "5", jobs="8")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        mine = os.path.join(out, "configurations", "notes")
        os.mkdir(mine)
        run = self.suite("--suite", "--runtime", self.runtime, "--out", out)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(out, "configurations"))),
                         sorted(RUNTIME_NAMES + ["notes"]))

    def test_bundle_holds_the_same_files_for_the_same_inputs(self):
        bundles = []
        for k in range(2):
            out = os.path.join(self.scratch, "b")
            run = self.suite("--suite", "--runtime", self.runtime, "--out", out,
                             "--bundle", "release.tgz", plan="app-direct=fail:camera.frame_size")
            self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
            bundle = os.path.join(self.scratch, "bundle%d.tgz" % k)
            os.rename(os.path.join(self.scratch, "release.tgz"), bundle)
            bundles.append(bundle)
            if k == 0:
                time.sleep(1.1)  # another start time
        contents = []
        for bundle in bundles:
            with tarfile.open(bundle) as tar:
                members = tar.getmembers()
                self.assertTrue(all(m.uid == 0 and m.gid == 0 for m in members))
                self.assertEqual(len({m.mtime for m in members}), 1)
                contents.append({m.name: tar.extractfile(m).read() if m.isfile() else None
                                 for m in members})
        first, second = contents
        self.assertEqual(list(first), list(second))
        top = "kavro-xr-suite/"
        for name in RUNTIME_NAMES:
            for f in ("conformance.xml", "summary.txt"):
                self.assertIn(top + "configurations/%s/%s" % (name, f), first)
        for name in ("report.html", "sha256.txt", "version.txt", "command.txt",
                     "suite-summary.txt"):
            self.assertIn(top + name, first)
        # Apart from times, the same bytes.
        times = re.compile(rb"[0-9]+(\.[0-9]+)?( ?(s|ms|us|ns|UTC))?|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        for name, data in first.items():
            if data is not None and name != top + "report.html":
                self.assertEqual(times.sub(b"#", data), times.sub(b"#", second[name]), name)
        for name in ("sha256.txt", "version.txt", "command.txt", "suite-summary.txt"):
            self.assertEqual(first[top + name], second[top + name], name)
        with open(self.runtime, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertIn(("runtime\t%s\t%s" % (digest, self.runtime)).encode(),
                      first[top + "sha256.txt"])
        self.assertIn(b"--bundle release.tgz", first[top + "command.txt"])
        self.assertIn(b"cd " + self.scratch.encode(), first[top + "command.txt"])
        self.assertRegex(first[top + "version.txt"].decode(), r"^kavro-xr-sim [0-9.]+\ncommit ")

    def test_bad_options_are_refused(self):
        for args, text in ((["--suite", "--bundle", "x.tar"], "ending in .tgz"),
                           (["--suite", "--frames", "0"], "--frames"),
                           (["--suite", "--cycles", "11"], "--cycles takes a whole number"),
                           (["--suite", "--timeout", "-1"], "--timeout"),
                           (["--suite", "--colour"], "unknown option '--colour'"),
                           (["--suite", "--runtime", "missing.so"], "no file at 'missing.so'"),
                           (["--rerun-failed", "nowhere"], "no suite's suite.json"),
                           (["--suite", "--only", "nothing*"], "matches none")):
            run = self.suite(*args)
            self.assertEqual(run.returncode, 2, args)
            self.assertIn(text, run.stderr, args)
        self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main(verbosity=2)
