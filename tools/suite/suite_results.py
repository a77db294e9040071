"""What a configuration's session found, read back from its files, and the
verdicts: a configuration's and the suite's, with the waivers applied.

A failure is a check the session failed (its name as in summary.txt and
conformance.xml), or one of the session's own:
  session.crash     the session crashed (exit 4, or ended by a signal)
  session.timeout   the session did not end within its time bound
  session.run       the session could not run (exit 1 or 2)
  session.problems  problems outside the checks (JNI warnings, error lines,
                    a render pose that is not the runtime's, ...)
A warning is a check whose status is "warned".
"""

import csv
import fnmatch
import os
import xml.etree.ElementTree as ElementTree

SUMMARY_FILE = "summary.txt"
CONFORMANCE_FILE = "conformance.xml"
FRAMES_FILE = "frames.csv"
CAMERA_FRAMES_FILE = "camera-frames.csv"

EXIT_PROBLEMS = 3
EXIT_CRASHED = 4


class WaiverError(Exception):
    pass


class Waiver:
    """A check and a configuration (each may be a pattern with * and ?) and
    the reason the failure is accepted."""

    def __init__(self, check, configuration, reason, line):
        self.check = check
        self.configuration = configuration
        self.reason = reason
        self.line = line

    def matches(self, check, configuration):
        return (fnmatch.fnmatchcase(check, self.check)
                and fnmatch.fnmatchcase(configuration, self.configuration))

    def as_dict(self):
        return {"check": self.check, "configuration": self.configuration,
                "reason": self.reason, "line": self.line}


def parse_waivers(text, source):
    """One waiver a line: CHECK CONFIGURATION REASON, separated by white
    space, the reason the rest of the line; blank lines and lines starting
    with # are left out."""
    waivers = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 2)
        if len(fields) < 3:
            raise WaiverError("%s line %d: a waiver is a check, a configuration and a reason, "
                              "not '%s'" % (source, number, line))
        waivers.append(Waiver(fields[0], fields[1], fields[2], number))
    return waivers


def read_summary(folder):
    """summary.txt as {key: value}; empty when the session wrote none."""
    values = {}
    try:
        with open(os.path.join(folder, SUMMARY_FILE), encoding="utf-8", errors="replace") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition(" ")
                if key:
                    values[key] = value
    except OSError:
        pass
    return values


def read_conformance_texts(folder):
    """Each test case's failure (or skip) message and output, by check name."""
    texts = {}
    try:
        root = ElementTree.parse(os.path.join(folder, CONFORMANCE_FILE)).getroot()
    except (OSError, ElementTree.ParseError):
        return texts
    for case in root.iter("testcase"):
        name = case.get("name", "")
        # The host's own checks are named session.NAME, its crash case only
        # crash.
        if case.get("classname") == "session" and not name.startswith("session."):
            name = "session." + name
        message = ""
        for tag in ("failure", "error", "skipped"):
            element = case.find(tag)
            if element is not None:
                message = element.get("message", "") or (element.text or "")
                break
        out = case.find("system-out")
        texts[name] = {"message": message.strip(),
                       "output": (out.text or "").strip() if out is not None else ""}
    return texts


def read_frame_sizes(folder):
    """The sizes of the camera frames the managed callback received, in the
    order they first came (camera-frames.csv), as WxH."""
    sizes = []
    try:
        with open(os.path.join(folder, CAMERA_FRAMES_FILE), encoding="utf-8") as f:
            for row in csv.DictReader(f):
                size = "%sx%s" % (row.get("width"), row.get("height"))
                if size not in sizes:
                    sizes.append(size)
    except (OSError, csv.Error):
        pass
    return sizes


def read_histogram(text):
    """A slot's or handler's histogram of summary.txt ("LOW-HIGH:COUNT ...",
    the buckets with calls, each from LOW nanoseconds up to but not
    including HIGH) as [[low, high, count]]; a field of another form is left
    out."""
    buckets = []
    for field in text.split():
        bounds, _, count = field.partition(":")
        low, _, high = bounds.partition("-")
        try:
            buckets.append([int(low), int(high), int(count)])
        except ValueError:
            continue
    return buckets


def _terminal_result(terminal_text):
    for line in reversed(terminal_text.splitlines()):
        if line.startswith("Result"):
            return line[len("Result"):].strip()
    return ""


def _tail(text, lines):
    return "\n".join(text.strip().splitlines()[-lines:])


def crash_text(summary, signal_number):
    """A crashed session's place, as its summary.txt gives it: the signal,
    the call ("in the runtime's slot X, during ..." or "outside any call
    ..."), the thread and its kind, and the symbol and library."""
    what = summary.get("crash_signal") or ("signal %s" % signal_number
                                           if signal_number is not None else "")
    text = "crashed" + (" (%s)" % what if what else "")
    where = summary.get("crash_in") or summary.get("crash_call") or ""
    if where:
        # crash_in reads "in ...", "during ..." or "outside ..."; a bare call
        # name needs its "in".
        text += " " + (where if where.split(" ", 1)[0] in ("in", "during", "outside")
                       else "in " + where)
    thread = summary.get("crash_thread")
    if thread:
        whose = {"session": "the session's thread", "runtime": "a thread of the runtime's own",
                 "plugin": "a thread of the XR plug-in's own",
                 "other": "a thread of the VM's or a library's"}.get(
                     summary.get("crash_thread_kind"))
        text += "; on thread %s%s" % (thread, ", " + whose if whose else "")
    symbol, library = summary.get("crash_symbol"), summary.get("crash_library")
    if symbol or library:
        text += "; at %s" % " in ".join(part for part in (symbol, library) if part)
    elif summary.get("crash_address"):
        text += "; aborted from %s" % summary["crash_address"]
    if summary.get("crash_vm_error"):
        text += "; the VM stopped the process: %s" % summary["crash_vm_error"]
    return text


def read_configuration(folder, outcome, terminal_text, timeout):
    """The session's findings: checks {name: status}, failures and warnings
    as [{check, text}], and the slot and handler timings."""
    summary = read_summary(folder)
    texts = read_conformance_texts(folder)
    checks = {k[len("check."):]: v for k, v in summary.items() if k.startswith("check.")}
    failures, warnings = [], []

    def text_of(check):
        t = texts.get(check, {})
        return t.get("message") or t.get("output") or ""

    for check, status in checks.items():
        if status == "failed":
            failures.append({"check": check, "text": text_of(check)})
        elif status == "warned":
            # The session's conformance.xml gives a warning's values in the
            # test case's output, after "warning: ".
            text = text_of(check)
            warnings.append({"check": check,
                             "text": text[len("warning: "):] if text.startswith("warning: ")
                             else text})
    code, signal_number = outcome["exit_code"], outcome["signal"]
    if outcome["timed_out"]:
        failures.append({"check": "session.timeout",
                         "text": "no end within %g s: stopped" % timeout})
    elif code == EXIT_CRASHED or signal_number is not None or summary.get("crashed") == "1":
        failures.append({"check": "session.crash",
                         "text": crash_text(summary, signal_number)})
    elif code not in (0, EXIT_PROBLEMS):
        failures.append({"check": "session.run",
                         "text": "exit %s: %s" % (code, _tail(terminal_text, 3))})
    elif code == EXIT_PROBLEMS:
        # The problems the checks do not carry.
        result = _terminal_result(terminal_text)
        others = [p for p in result.replace("PROBLEMS:", "", 1).split("; ")
                  if p.strip() and " conformance check" not in p]
        if others or not failures:
            failures.append({"check": "session.problems",
                             "text": "; ".join(p.strip() for p in others) or result})
    timings = []
    for key, value in summary.items():
        kind, _, name = key.partition(".")
        if kind not in ("slot", "handler"):
            continue
        fields = value.split()
        if len(fields) >= 4:
            timing = {"kind": kind, "name": name, "calls": int(fields[0]),
                      "median_ns": int(fields[1]), "p99_ns": int(fields[2]),
                      "max_ns": int(fields[3])}
            histogram = summary.get("%s_histogram.%s" % (kind, name))
            if histogram is not None:
                timing["histogram"] = read_histogram(histogram)
            timings.append(timing)
    return {"checks": checks, "failures": failures, "warnings": warnings, "timings": timings,
            "preload_list": summary.get("preload_list", "-"),
            "vsync_period_ns": summary.get("vsync_period_ns", ""),
            "vsync_measured_hz": summary.get("vsync_measured_hz", ""),
            "frame_sizes": read_frame_sizes(folder),
            "frames_rendered": summary.get("frames_rendered", "")}


def judge(configurations, waivers, strict):
    """Applies the waivers and sets each configuration's verdict: "failed"
    (a failure no waiver names, or with strict a warning), "waived" (every
    failure waived) or "passed". Returns the suite's verdict ("failed" when
    a configuration failed, else "passed") and the waivers that named no
    failure."""
    used = set()
    for c in configurations:
        open_failures = 0
        for failure in c["failures"]:
            failure.pop("waiver", None)
            for waiver in waivers:
                if waiver.matches(failure["check"], c["name"]):
                    failure["waiver"] = waiver.reason
                    used.add(waiver.line)
                    break
            else:
                open_failures += 1
        if open_failures or (strict and c["warnings"]):
            c["verdict"] = "failed"
        elif c["failures"]:
            c["verdict"] = "waived"
        else:
            c["verdict"] = "passed"
    verdict = "failed" if any(c["verdict"] == "failed" for c in configurations) else "passed"
    return verdict, [w for w in waivers if w.line not in used]
