#!/usr/bin/env python3
"""The suite's report in a real browser: Debian's Chromium, headless, with a
new empty profile each time, renders a report of a failing suite and one of
a passing suite (through scripts/simulate with the stand-in host). The
screenshot is a picture, the rendered DOM shows the verdict first and every
configuration of the matrix, and the browser's network log shows no request
made for the page. A page that does fetch from outside is caught by the same
check."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SIMULATE = os.path.join(ROOT, "scripts", "simulate")
FAKE_HOST = os.path.join(HERE, "fake_host.py")
CHROMIUM = shutil.which("chromium")
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--window-size=1280,1600"]
# The browser's own requests (the component updater's, the account
# check's) carry no page as their initiator.
BROWSER_INITIATOR = "not an origin"


def chromium(scratch, tag, *args):
    """Runs the browser with a new empty profile; returns its stdout."""
    profile = os.path.join(scratch, "profile-" + tag)
    os.mkdir(profile)
    flags = FLAGS + ["--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses its sandbox to root
    run = subprocess.run([CHROMIUM] + flags + list(args), capture_output=True, timeout=120,
                         env=dict(os.environ, HOME=scratch))
    if run.returncode != 0:
        raise AssertionError("chromium ended with %d: %s" % (run.returncode,
                                                             run.stderr.decode()[-2000:]))
    return run.stdout.decode("utf-8", "replace")


def page_requests(net_log):
    """The URLs the network log shows requested for a page (any initiator
    but the browser itself)."""
    with open(net_log) as f:
        log = json.load(f)
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    started = [e for e in log["events"] if names.get(e["type"]) == "URL_REQUEST_START_JOB"]
    return [e["params"]["url"] for e in started
            if e.get("params", {}).get("initiator", BROWSER_INITIATOR) != BROWSER_INITIATOR]


@unittest.skipIf(CHROMIUM is None, "chromium not installed (scripts/install-deps.sh installs it)")
class ReportInBrowserTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kavro-report-test-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def render(self, page, tag):
        url = "file://" + page
        net_log = os.path.join(self.scratch, tag + "-net.json")
        shot = os.path.join(self.scratch, tag + ".png")
        chromium(self.scratch, tag + "-shot", "--log-net-log=" + net_log,
                 "--screenshot=" + shot, url)
        dom = chromium(self.scratch, tag + "-dom", "--dump-dom", url)
        with open(shot, "rb") as f:
            picture = f.read()
        self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n")
        self.assertGreater(len(picture), 20000)  # more than an empty page
        keep = os.environ.get("KAVRO_REPORT_SCREENSHOT")
        if keep:
            shutil.copy(shot, keep + "-" + tag + ".png")
        return dom, page_requests(net_log)

    def run_suite(self, out, plan, *args):
        runtime = os.path.join(self.scratch, "libMakerRuntime.so")
        with open(runtime, "wb") as f:
            f.write(b"runtime")
        env = dict(os.environ, KAVRO_SIM_HOST=FAKE_HOST, KAVRO_JOBS="6", FAKE_HOST_PLAN=plan)
        run = subprocess.run([SIMULATE, "--suite", "--runtime", runtime, "--out", out] +
                             list(args), env=env, capture_output=True, text=True, timeout=120)
        with open(os.path.join(out, "suite.json")) as f:
            return run.returncode, json.load(f)

    def check_report(self, suite, out, verdict, tag):
        dom, requests = self.render(os.path.join(out, "report.html"), tag)
        self.assertEqual(requests, [])
        # The verdict comes before everything else the page says.
        body = re.sub(r"<[^>]+>", " ", dom.split("<body>", 1)[1])
        words = body.split()
        self.assertEqual(words[:3], ["Certification", "suite", verdict])
        matrix = dom.split('id="matrix"', 1)[1].split("</table>", 1)[0]
        for c in suite["configurations"]:
            self.assertRegex(matrix, r'<a href="#cfg-%s">%s</a>.*?<td class="%s">'
                             % (c["name"], c["name"], c["verdict"]))
            self.assertIn('id="cfg-%s"' % c["name"], dom)
        return dom

    def test_failing_and_passing_reports(self):
        waivers = os.path.join(self.scratch, "waivers.txt")
        with open(waivers, "w") as f:
            f.write("camera.frame_size terrabox-* a waived frame size\n")
        out = os.path.join(self.scratch, "failing")
        code, suite = self.run_suite(
            out, "app-nv21=crash;app-direct=fail:timing.getHeadPose;"
                 "terrabox-argb=fail:camera.frame_size;terrabox-nv21=warn:timing.getHeadPose",
            "--waivers", waivers)
        self.assertEqual(code, 3)
        dom = self.check_report(suite, out, "FAILED", "failing")
        failures = dom.split("<h2>Failures</h2>", 1)[1].split("<h2>", 1)[0]
        self.assertIn("timing.getHeadPose broken in app-direct: 1.5 ms", failures)
        # The crash's place, as the session's summary gives it.
        self.assertIn("session.crash", failures)
        self.assertIn("crashed (SIGSEGV) outside any call the host or the inspectors follow; "
                      "on thread 4242 (MakerWatch), a thread of the runtime's own; at WatchLoop() "
                      "in /maker/libMakerRuntime.so", failures)
        self.assertNotIn("camera.frame_size", failures)
        warnings = dom.split("<h2>Warnings</h2>", 1)[1].split("<h2>", 1)[0]
        self.assertIn("timing.getHeadPose slow in terrabox-nv21: 300 us", warnings)
        waived = dom.split("<h2>Waived failures</h2>", 1)[1].split("<h2>", 1)[0]
        self.assertIn("a waived frame size", waived)
        # A slot's histogram in each configuration, bar for bar as the
        # inspector counted (the stand-in's maximum grows with the frames),
        # its worst configuration across the matrix, the histogram of the
        # whole matrix merged, and the plots of each configuration.
        self.assertIn('aria-label="getHeadPose timing"', dom)
        slots = dom.split('id="slots"', 1)[1].split("</table>", 1)[0]
        self.assertRegex(slots, r"<td>getHeadPose</td><td class=\"num\">720</td>")
        ran = [c for c in suite["configurations"]
               if any(t["name"] == "getHeadPose" for t in c.get("timings", []))]
        matrix = slots.split("<td>getHeadPose</td>", 1)[1].split("</tr>", 1)[0]
        self.assertIn('aria-label="getHeadPose matrix timing"', matrix)
        # Two bars an octave: the bucket 1280-1408 in the bar from 1024 ns,
        # 2816-3072 in the one from 2048 ns.
        self.assertIn("<title>1024 ns to 1536 ns: %d calls</title>" % (720 - 2 * len(ran)),
                      matrix)
        self.assertIn("<title>2048 ns to 3072 ns: %d calls</title>" % len(ran), matrix)
        section = dom.split('id="cfg-app-direct"', 1)[1].split("</details>", 1)[0]
        frames = next(t["calls"] for c in ran if c["name"] == "app-direct"
                      for t in c["timings"] if t["name"] == "getHeadPose")
        self.assertIn("<title>1024 ns to 1536 ns: %d calls</title>" % (frames - 2), section)
        self.assertEqual(len(re.findall(r'<rect class="bar"', section.split(
            'aria-label="getHeadPose timing"', 1)[1].split("</svg>", 1)[0])), 3)
        handler = section.split('aria-label="onSensorUpdate timing"', 1)[1].split("</svg>")[0]
        self.assertIn("<title>384 ns to 512 ns: 300 calls</title>", handler)
        self.assertIn("<title>32.8 us to 49.2 us: 1 call</title>", handler)
        for plot in ("vsync period estimate", "head pose", "frame interval"):
            self.assertIn('aria-label="%s"' % plot, dom)
        out = os.path.join(self.scratch, "passing")
        code, suite = self.run_suite(out, "")
        self.assertEqual(code, 0)
        self.check_report(suite, out, "PASSED", "passing")

    def test_a_page_that_fetches_is_caught(self):
        page = os.path.join(self.scratch, "fetching.html")
        with open(page, "w") as f:
            f.write('<!DOCTYPE html><html><body><p>PASSED</p>'
                    '<img src="http://192.0.2.1/pixel.png"></body></html>')
        net_log = os.path.join(self.scratch, "fetching-net.json")
        chromium(self.scratch, "fetching", "--log-net-log=" + net_log, "--dump-dom",
                 "file://" + page)
        self.assertEqual(page_requests(net_log), ["http://192.0.2.1/pixel.png"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
