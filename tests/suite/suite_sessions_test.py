#!/usr/bin/env python3
"""The certification suite with the real host: the clean build (the
simulated runtime and the sample plug-in) passes the whole matrix; a
runtime that breaks one contract fails that check in every configuration
and nothing else; a runtime whose slot crashes fails each configuration on
its crash while the suite goes on to the end; a runtime whose slot's 99th
percentile warns passes with the warning shown, and fails with --strict;
runtimes whose fault shows only in a later cycle (a leak, a stream started
twice) fail naming that cycle; a plug-in slow only at 90 Hz warns (fails,
without the untimed setting) at 90 Hz alone; the report and the bundle are
written from the sessions' own files. Short sessions: the matrix, not the
timing, is under test.

  suite_sessions_test.py HOST WELL_BEHAVED_RUNTIME WRONG_FRAME_SIZE_RUNTIME CRASHING_RUNTIME
                         SLOW_PINCH_RUNTIME LEAKING_RUNTIME DOUBLED_STREAM_RUNTIME
                         SLOW_AT_90_PLUGIN
"""

import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SIMULATE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "simulate")
(HOST, WELL_BEHAVED, WRONG_FRAME_SIZE, CRASHING, SLOW_PINCH, LEAKING, DOUBLED_STREAM,
 SLOW_AT_90) = sys.argv[1:9]
del sys.argv[1:9]


class SuiteSessionsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kavro-suite-sessions-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def suite(self, name, *args):
        out = os.path.join(self.scratch, name)
        run = subprocess.run([SIMULATE, "--suite", "--out", out, "--frames", "30"] + list(args),
                             env=dict(os.environ, KAVRO_SIM_HOST=HOST), capture_output=True,
                             text=True, timeout=600)
        with open(os.path.join(out, "suite.json")) as f:
            return run, json.load(f)

    def test_the_clean_build_passes_the_whole_matrix(self):
        bundle = os.path.join(self.scratch, "clean.tgz")
        run, suite = self.suite("clean", "--bundle", bundle)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(len(suite["configurations"]), 36)
        for c in suite["configurations"]:
            self.assertEqual((c["name"], c["verdict"], c["failures"]), (c["name"], "passed", []))
            self.assertEqual(c["frames_rendered"], "60")  # 30 in each of 2 cycles
            slots = {t["name"] for t in c["timings"] if t["kind"] == "slot"}
            self.assertTrue({"getHeadPose", "getVsyncData"} <= slots, c["name"])
            # Every slot and handler called has the inspector's histogram,
            # its counts adding up to the calls.
            for t in c["timings"]:
                self.assertEqual(sum(count for _, _, count in t["histogram"]), t["calls"],
                                 (c["name"], t["name"]))
        # The rate each session ran at is the one its configuration asked.
        by_name = {c["name"]: c for c in suite["configurations"]}
        self.assertAlmostEqual(float(by_name["app-nv21-90hz-640x480"]["vsync_measured_hz"]), 90,
                               delta=1)
        self.assertEqual(by_name["terrabox-argb-72hz-1920x1080"]["frame_sizes"], ["1920x1080"])
        with open(os.path.join(self.scratch, "clean", "report.html")) as f:
            self.assertRegex(f.read(), r">app-direct-72hz-640x480</a>.*<td class=\"num\">72\.0\d Hz"
                                       r"</td><td>640x480</td>")
        with tarfile.open(bundle) as tar:
            names = tar.getnames()
            digests = tar.extractfile("kavro-xr-suite/sha256.txt").read().decode()
        self.assertIn("kavro-xr-suite/configurations/terrabox-direct-72hz-1920x1080/"
                      "conformance.xml", names)
        self.assertIn("preloaded libQvsSimDsp.so\t", digests)

    def test_a_broken_contract_and_a_crash_fail_their_configurations(self):
        run, suite = self.suite("broken", "--runtime", WRONG_FRAME_SIZE)
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        self.assertEqual(len(suite["configurations"]), 6)
        for c in suite["configurations"]:
            checks = sorted(f["check"] for f in c["failures"])
            self.assertEqual((c["name"], checks[0]), (c["name"], "camera.frame_size"))
            self.assertEqual(c["verdict"], "failed")
        run, suite = self.suite("crashing", "--runtime", CRASHING)
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        self.assertEqual(len(suite["configurations"]), 6)
        for c in suite["configurations"]:
            self.assertEqual([f["check"] for f in c["failures"]], ["session.crash"], c["name"])
            self.assertIn("getGlassSn", c["failures"][0]["text"])
        run, suite = self.suite("well-behaved", "--runtime", WELL_BEHAVED)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(c["verdict"] for c in suite["configurations"]), ["passed"] * 6)

    def test_a_warning_passes_unless_strict(self):
        # 60 frames: 120 calls of the pinch state, enough for its 99th
        # percentile (the untimed setting keeps a loaded machine's slow call
        # a warning too).
        for strict, code, verdict in ((False, 0, "passed"), (True, 3, "failed")):
            run, suite = self.suite("warned%d" % strict, "--runtime", SLOW_PINCH, "--frames", "60",
                                    "--only", "app-argb,terrabox-direct",
                                    *(["--strict"] if strict else []))
            self.assertEqual(run.returncode, code, run.stdout + run.stderr)
            self.assertEqual(sorted(c["name"] for c in suite["configurations"]),
                             ["app-argb", "terrabox-direct"])
            for c in suite["configurations"]:
                self.assertEqual((c["name"], c["verdict"], c["failures"]),
                                 (c["name"], verdict, []))
                warned = {w["check"]: w["text"] for w in c["warnings"]}
                text = warned.get("timing.getTrackingHandPinchState", "")
                self.assertRegex(text, r"^cycle [12] of 2: (99th percentile|maximum) above ",
                                 c["name"])
                # The slow calls show in the slot's histogram, past 250 us.
                pinch = next(t for t in c["timings"] if t["name"] == "getTrackingHandPinchState")
                self.assertTrue(any(high > 250_000 for _, high, _ in pinch["histogram"]),
                                pinch["histogram"])

    def test_faults_of_a_later_cycle_fail_naming_it(self):
        for runtime, check, text in (
                (LEAKING, "session.heap_cycles", "cycle 2 of 2: the runtime's heap grew"),
                (DOUBLED_STREAM, "session.cycle_streams", "cycle 2 of 2: onSensorUpdate ran")):
            run, suite = self.suite(check, "--runtime", runtime)
            self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
            self.assertEqual(len(suite["configurations"]), 6)
            for c in suite["configurations"]:
                failed = {f["check"]: f["text"] for f in c["failures"]}
                self.assertIn(text, failed.get(check, ""), (c["name"], failed))

    def test_a_plugin_slow_at_90_hz_warns_there_alone(self):
        # The untimed setting makes its crossed bound a warning.
        run, suite = self.suite("slow90", "--plugin", SLOW_AT_90, "--only", "app-argb-*")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(len(suite["configurations"]), 6)
        for c in suite["configurations"]:
            self.assertEqual((c["name"], c["verdict"], c["failures"]), (c["name"], "passed", []))
            warned = {w["check"]: w["text"] for w in c["warnings"]}
            if "-90hz-" in c["name"]:
                self.assertIn("above one display period", warned.get("plugin.frame_time", ""),
                              c["name"])
            else:
                self.assertNotIn("plugin.frame_time", warned, c["name"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
