#!/usr/bin/env python3
"""A stand-in for kavro-xr-sim in the suite's tests: it takes the host's
options, writes the host's files for a session and ends as the plan in
FAKE_HOST_PLAN says for its configuration (named as the suite names it):

  FAKE_HOST_PLAN="PATTERN=ACTION;..."   the first pattern that matches wins
    crash          summary.txt "crashed 1", exit 4
    signal         ends by SIGSEGV before writing anything
    hang           sleeps until stopped
    fail:CHECK     CHECK failed, exit 3
    warn:CHECK     CHECK warned, exit 0
    problems       2 JNI warnings, exit 3
    broken         exit 1
  anything else: a clean session.

Each start appends "START NAME TIME PID" and each end "END NAME TIME PID"
to FAKE_HOST_LOG when it is set.
"""

import fnmatch
import os
import signal
import sys
import time


def bucket(ns):
    """The inspector's bucket of a duration of 16 ns or more: eight an
    octave."""
    width = 1 << (ns.bit_length() - 4)
    return ns // width * width, ns // width * width + width


def main(args):
    values = {"--camera": "all", "--hz": None, "--size": None, "--out": None,
              "--runtime": None, "--frames": "240"}
    terrabox = False
    i = 0
    while i < len(args):
        if args[i] == "--terrabox":
            terrabox = True
            i += 1
        else:
            values[args[i]] = args[i + 1]
            i += 2
    name = "-".join(v for v in ["terrabox" if terrabox else "app", values["--camera"],
                                values["--hz"] and values["--hz"] + "hz", values["--size"]] if v)
    log = os.environ.get("FAKE_HOST_LOG")

    def note(what):
        if log:
            with open(log, "a") as f:
                f.write("%s %s %.6f %d\n" % (what, name, time.time(), os.getpid()))

    note("START")
    action = ""
    for entry in os.environ.get("FAKE_HOST_PLAN", "").split(";"):
        pattern, _, what = entry.partition("=")
        if pattern and fnmatch.fnmatchcase(name, pattern):
            action = what
            break
    out = values["--out"]
    time.sleep(0.5)
    if action == "hang":
        time.sleep(3600)
    if action == "signal":
        os.kill(os.getpid(), signal.SIGSEGV)
    checks = {"entry_points": "passed", "timing.getHeadPose": "passed",
              "camera.frame_size": "passed"}
    kind, _, check = action.partition(":")
    if kind in ("fail", "warn"):
        checks[check] = "failed" if kind == "fail" else "warned"
    # The real host renders --frames in each of its --cycles.
    frames = int(values["--frames"]) * int(values.get("--cycles", "1"))
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write("frames_rendered %d\npreload_list -\nvsync_period_ns 16666666\n" % frames)
        # The histograms as the inspector gives them: its fixed buckets, the
        # calls adding up, the maximum in the last one.
        top = 4000 + frames
        f.write("slot.getHeadPose %d 1300 2900 %d 1\n" % (frames, top))
        f.write("slot_histogram.getHeadPose 1280-1408:%d 2816-3072:1 %d-%d:1\n"
                % ((frames - 2,) + bucket(top)))
        f.write("handler.onSensorUpdate 400 600 900 35000 1\n")
        f.write("handler_histogram.onSensorUpdate 384-416:300 576-640:96 896-960:3 "
                "32768-36864:1\n")
        for c, status in checks.items():
            f.write("check.%s %s\n" % (c, status))
        if action == "crash":
            f.write("crashed 1\ncrash_signal SIGSEGV\n"
                    "crash_in outside any call the host or the inspectors follow\n"
                    "crash_thread 4242 (MakerWatch)\ncrash_thread_kind runtime\n"
                    "crash_symbol WatchLoop()\ncrash_library /maker/libMakerRuntime.so\n")
    with open(os.path.join(out, "conformance.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites name="kavro-xr-sim">\n'
                '<testsuite name="runtime">\n')
        for c, status in checks.items():
            f.write('<testcase classname="runtime" name="%s">' % c)
            if status == "failed":
                f.write('<failure message="%s broken in %s: 1.5 ms" type="failed"/>' % (c, name))
            elif status == "warned":
                f.write('<properties><property name="verdict" value="warned"/></properties>'
                        "<system-out>warning: %s slow in %s: 300 us</system-out>" % (c, name))
            f.write("</testcase>\n")
        f.write("</testsuite>\n</testsuites>\n")
    with open(os.path.join(out, "frames.csv"), "w") as f:
        f.write("frame,frame_interval_ms,vsync_period_ns,yaw_deg,pitch_deg,roll_deg\n")
        for k in range(frames):
            f.write("%d,%.3f,16666666,%.2f,%.2f,%.2f\n" % (k, 16.6 + (k % 3) * 0.1, k * 0.5,
                                                         -k * 0.2, 0.1))
    code = 0
    if action == "problems":
        print("Result      PROBLEMS: 2 JNI warnings")
        code = 3
    elif kind == "fail":
        print("Result      PROBLEMS: 1 conformance check failed (%s)" % check)
        code = 3
    elif action == "crash":
        code = 4
    elif action == "broken":
        print("kavro-xr-sim: the runtime could not be installed")
        code = 1
    elif kind == "warn":
        print("Result      clean; 1 check warned")
    else:
        print("Result      clean")
    note("END")
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
