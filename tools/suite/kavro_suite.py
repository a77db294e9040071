#!/usr/bin/env python3
"""The certification suite: sessions of kavro-xr-sim over a matrix of
configurations, judged one by one, with one verdict, a report to look at
and a bundle to attach to a release. scripts/simulate runs it for --suite
and --rerun-failed:

  kavro_suite.py HOST JOBS INVOKED_AS [options]

HOST is the kavro-xr-sim to run, JOBS the sessions run at once, INVOKED_AS
the command's name as the user typed it (for the bundle's exact command).
The options are those of `scripts/simulate --suite --help`.
"""

import fnmatch
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

# The modules beside this file, without a bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite_bundle  # noqa: E402
import suite_matrix  # noqa: E402
import suite_report  # noqa: E402
import suite_results  # noqa: E402
import suite_run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUITE_FILE = "suite.json"
SUITE_SUMMARY_FILE = "suite-summary.txt"
REPORT_FILE = "report.html"
CONFIGURATIONS_DIR = "configurations"
FORMAT = 1

EXIT_PASSED = 0
EXIT_COULD_NOT_RUN = 1
EXIT_BAD_OPTIONS = 2
EXIT_FAILED = 3
EXIT_INTERRUPTED = 130  # as a shell reports an interrupted command
# A session of two seconds ends in a few; a bound that still leaves a
# matrix of hanging sessions within minutes.
DEFAULT_TIMEOUT = 30.0
# The settings of the environment that change what a session judges.
RECORDED_ENVIRONMENT = ("KAVRO_JOBS", "KAVRO_INSPECTOR_TIMING", "KAVRO_SIM_HOST")

USAGE = """usage: scripts/simulate --suite [--runtime PATH] [--plugin PATH] [options]
       scripts/simulate --rerun-failed DIR [options]
Runs kavro-xr-sim sessions over a matrix of configurations (each camera
delivery form, the app's and the Terrabox library layout; against the
simulated runtime also each display rate, 60, 72 and 90 Hz, and the camera
frame sizes 640x480 and 1920x1080), KAVRO_JOBS of them at once, each into
DIR/configurations/NAME/, and judges every check per configuration.
  --runtime PATH       the XR runtime under test (default: the simulated one)
  --plugin PATH        the XR plug-in under test (default: the sample one)
  --preload FILE       the app's preload list, for every session
  --out DIR            the suite's folder (default: out/suite of the tree)
  --frames N           frames per cycle of a session (default: two seconds of
                       frames over the session's cycles)
  --cycles N           the app's lifecycle N times in each session (1 to 10,
                       default 2): each check judged per cycle, the heaps
                       and the streams compared with the first cycle's
  --timeout SECONDS    a session still running after this is stopped and fails
                       (default 30)
  --only PATTERNS      only the configurations whose names match one of these
                       comma-separated patterns (* and ?)
  --waivers FILE       accepted failures, one a line: CHECK CONFIGURATION REASON
                       (patterns with * and ?); a waived failure is counted and
                       shown with its reason but does not fail the suite
  --strict             a warned check fails its configuration
  --rerun-failed DIR   run again only the configurations that failed in the
                       suite of DIR, with its inputs, which must be unchanged;
                       the others are taken over from it (--out: another
                       folder, default DIR itself)
  --bundle FILE.tgz    also gather the report, each configuration's
                       conformance.xml and summary.txt, the SHA-256 of the
                       runtime, the plug-in and the preloaded libraries, the
                       simulator's version and the exact command into FILE
Files: DIR/report.html (the report), DIR/suite-summary.txt (key value lines),
DIR/suite.json (everything, read by --rerun-failed).
Exit codes: 0 every configuration passed (or its failures were waived);
1 the suite could not run; 2 bad options; 3 a configuration failed;
130 interrupted (the sessions running are stopped).
"""


class OptionError(Exception):
    pass


def parse_options(args):
    options = {"suite": False, "runtime": None, "plugin": None, "preload": None, "out": None,
               "frames": None, "cycles": None, "timeout": DEFAULT_TIMEOUT, "only": None,
               "waivers": None,
               "strict": False, "rerun_failed": None, "bundle": None, "help": False}
    with_value = {"--runtime", "--plugin", "--preload", "--out", "--frames", "--cycles",
                  "--timeout", "--only", "--waivers", "--rerun-failed", "--bundle"}
    i = 0
    while i < len(args):
        arg, value = args[i], None
        if arg.startswith("--") and "=" in arg:
            arg, value = arg.split("=", 1)
        elif arg in with_value:
            if i + 1 >= len(args):
                raise OptionError("%s needs a value" % arg)
            i += 1
            value = args[i]
        i += 1
        key = arg[2:].replace("-", "_")
        if arg in ("--suite", "--strict"):
            if value is not None:
                raise OptionError("%s takes no value" % arg)
            options[key] = True
        elif arg in ("--help", "-h"):
            options["help"] = True
        elif arg in with_value:
            if value == "":
                raise OptionError("%s needs a value" % arg)
            options[key] = value
        else:
            raise OptionError("unknown option '%s' (the suite's options: --help)" % arg)
    if options["frames"] is not None:
        if not re.fullmatch(r"[1-9][0-9]{0,5}", options["frames"]):
            raise OptionError("--frames takes a whole number from 1, not '%s'" % options["frames"])
        options["frames"] = int(options["frames"])
    if options["cycles"] is not None:
        if (not re.fullmatch(r"[1-9][0-9]?", options["cycles"])
                or int(options["cycles"]) > suite_matrix.MOST_CYCLES):
            raise OptionError("--cycles takes a whole number from 1 to %d, not '%s'"
                              % (suite_matrix.MOST_CYCLES, options["cycles"]))
        options["cycles"] = int(options["cycles"])
    try:
        options["timeout"] = float(options["timeout"])
        if not 0 < options["timeout"] <= 3600:
            raise ValueError
    except ValueError:
        raise OptionError("--timeout takes seconds above 0 and up to 3600, not '%s'"
                          % options["timeout"])
    for key in ("runtime", "plugin", "preload", "waivers"):
        if options[key] is not None:
            if not os.path.isfile(options[key]):
                raise OptionError("--%s: no file at '%s'" % (key, options[key]))
            options[key] = os.path.abspath(options[key])
    if options["bundle"] is not None:
        if not options["bundle"].endswith(".tgz"):
            raise OptionError("--bundle takes a file name ending in .tgz, not '%s'"
                              % options["bundle"])
        if not os.path.isdir(os.path.dirname(os.path.abspath(options["bundle"]))):
            raise OptionError("--bundle: no folder for '%s'" % options["bundle"])
        options["bundle"] = os.path.abspath(options["bundle"])
    if options["rerun_failed"] is not None:
        options["rerun_failed"] = os.path.abspath(options["rerun_failed"])
        if not os.path.isfile(os.path.join(options["rerun_failed"], SUITE_FILE)):
            raise OptionError("--rerun-failed: no suite's %s in '%s'"
                              % (SUITE_FILE, options["rerun_failed"]))
        for key in ("runtime", "plugin", "preload", "frames", "cycles"):
            if options[key] is not None:
                raise OptionError("--rerun-failed runs the earlier suite's inputs: leave out --%s"
                                  % key)
    elif not options["suite"] and not options["help"]:
        raise OptionError("give --suite or --rerun-failed DIR")
    return options


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def simulator_files(host):
    """The simulator's own files, whose digests with the tree's version and
    commit are its version: the host, the inspectors and the library."""
    sim_dir = os.path.dirname(os.path.realpath(host))
    files = [("host", os.path.realpath(host))]
    for role, name in (("inspecting runtime", "libKavroInspector.so"),
                       ("inspecting XR plug-in", "libKavroPluginInspector.so")):
        path = os.path.join(sim_dir, "lib", name)
        if os.path.exists(path):
            files.append((role, os.path.realpath(path)))
    library = os.path.join(os.path.dirname(sim_dir), "libGfxPluginKavroXRLoader.so")
    if os.path.exists(library):
        files.append(("library", os.path.realpath(library)))
    return files


def simulator_version(host):
    version = "unknown"
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            found = re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read())
            if found:
                version = found.group(1)
    except OSError:
        pass
    commit = ""
    try:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "HEAD"], capture_output=True,
                                text=True, timeout=30).stdout.strip()
        if commit:
            changed = subprocess.run(["git", "-C", ROOT, "status", "--porcelain",
                                      "--untracked-files=no"], capture_output=True, text=True,
                                     timeout=60).stdout.strip()
            if changed:
                commit += " with local changes"
    except (OSError, subprocess.SubprocessError):
        pass
    return {"version": version, "commit": commit or "unknown",
            "files": [{"role": role, "path": path, "sha256": sha256_of(path)}
                      for role, path in simulator_files(host)]}


def simulated_libraries(host):
    lib = os.path.join(os.path.dirname(os.path.realpath(host)), "lib")
    return (os.path.join(lib, "libQvsRuntime.so"), os.path.join(lib, "libQvsNativePlugin.so"))


def input_files(host, runtime, plugin, preload):
    """The runtime and the plug-in under test with their digests (the
    simulated and sample ones when none is given) and the preload list."""
    simulated_runtime, sample_plugin = simulated_libraries(host)
    files = [{"role": "runtime" if runtime else "runtime (simulated)",
              "path": runtime or os.path.realpath(simulated_runtime)},
             {"role": "plug-in" if plugin else "plug-in (sample)",
              "path": plugin or os.path.realpath(sample_plugin)}]
    if preload:
        files.append({"role": "preload list", "path": preload})
    for f in files:
        f["sha256"] = sha256_of(f["path"]) if os.path.isfile(f["path"]) else "missing"
    return files


def preloaded_libraries(suite, folder_of):
    """The libraries each configuration's preload list named, as installed
    in its app's library folder, with their digests."""
    found = {}
    for c in suite["configurations"]:
        names = c.get("preload_list", "-")
        if names in ("-", ""):
            continue
        for name in names.split(","):
            path = os.path.join(folder_of(c["name"]), "device", "app", "lib", name)
            if os.path.exists(path):
                real = os.path.realpath(path)
                found[real] = {"role": "preloaded " + name, "path": real,
                               "sha256": sha256_of(real)}
    return [found[k] for k in sorted(found)]


def earlier_configurations(out):
    """The names of the configurations a suite's file in `out` lists (none
    when there is no such file)."""
    try:
        with open(os.path.join(out, SUITE_FILE), encoding="utf-8") as f:
            names = [c["name"] for c in json.load(f)["configurations"]]
    except (OSError, ValueError, KeyError, TypeError):
        return []
    # Only plain names: a file that names "../x" removes nothing outside.
    return [n for n in names if isinstance(n, str) and re.fullmatch(r"[A-Za-z0-9x_-]+", n)]


def write_suite_summary(suite, path):
    lines = ["verdict %s" % suite["verdict"]]
    counts = {v: 0 for v in ("passed", "waived", "failed")}
    for c in suite["configurations"]:
        counts[c["verdict"]] += 1
    lines.append("configurations %d" % len(suite["configurations"]))
    for v in ("passed", "waived", "failed"):
        lines.append("configurations_%s %d" % (v, counts[v]))
    failures = [f for c in suite["configurations"] for f in c["failures"]]
    lines.append("failures %d" % sum(1 for f in failures if "waiver" not in f))
    lines.append("failures_waived %d" % sum(1 for f in failures if "waiver" in f))
    lines.append("warnings %d" % sum(len(c["warnings"]) for c in suite["configurations"]))
    lines.append("waivers_unused %d" % len(suite["waivers_unused"]))
    for c in suite["configurations"]:
        lines.append("configuration.%s %s" % (c["name"], c["verdict"]))
        for f in c["failures"]:
            lines.append("failure.%s.%s %s" % (c["name"], f["check"],
                                               "waived" if "waiver" in f else "failed"))
        for w in c["warnings"]:
            lines.append("warning.%s.%s warned" % (c["name"], w["check"]))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def command_text(invoked_as, args):
    return " ".join(shlex.quote(a) for a in [invoked_as] + list(args))


def main(argv):
    if len(argv) < 3:
        print("kavro_suite.py: run it through scripts/simulate --suite", file=sys.stderr)
        return EXIT_BAD_OPTIONS
    host, jobs, invoked_as, args = argv[0], int(argv[1]), argv[2], argv[3:]
    try:
        options = parse_options(args)
    except OptionError as e:
        print("suite: %s" % e, file=sys.stderr)
        return EXIT_BAD_OPTIONS
    if options["help"]:
        print(USAGE, end="")
        return EXIT_PASSED

    earlier = None
    if options["rerun_failed"]:
        with open(os.path.join(options["rerun_failed"], SUITE_FILE), encoding="utf-8") as f:
            earlier = json.load(f)
        if earlier.get("format") != FORMAT:
            print("suite: %s was written by another version of the suite"
                  % options["rerun_failed"], file=sys.stderr)
            return EXIT_BAD_OPTIONS
        for key in ("runtime", "plugin", "preload", "frames"):
            options[key] = earlier["options"][key]
        options["cycles"] = earlier["options"].get("cycles")
        if options["timeout"] == DEFAULT_TIMEOUT:
            options["timeout"] = earlier["options"]["timeout"]
        # The same build: a new build runs the whole suite.
        now = input_files(host, options["runtime"], options["plugin"], options["preload"])
        for before, after in zip(earlier["inputs"], now):
            if before["sha256"] != after["sha256"]:
                print("suite: the %s changed since the suite in %s ran (%s: SHA-256 %s, now %s):"
                      " a new build runs the whole suite" % (before["role"],
                                                             options["rerun_failed"],
                                                             before["path"], before["sha256"],
                                                             after["sha256"]), file=sys.stderr)
                return EXIT_BAD_OPTIONS
    out = os.path.abspath(options["out"] or (options["rerun_failed"] or
                                             os.environ.get("KAVRO_SUITE_OUT_DEFAULT",
                                                            "kavro-xr-suite")))
    if options["waivers"]:
        waivers_source = options["waivers"]
        with open(options["waivers"], encoding="utf-8") as f:
            waivers_text = f.read()
    elif earlier:
        waivers_source, waivers_text = earlier["waivers_file"], earlier["waivers_text"]
    else:
        waivers_source, waivers_text = None, ""
    try:
        waivers = suite_results.parse_waivers(waivers_text, waivers_source or "waivers")
    except suite_results.WaiverError as e:
        print("suite: %s" % e, file=sys.stderr)
        return EXIT_BAD_OPTIONS

    if options["cycles"] is None:
        options["cycles"] = suite_matrix.CYCLES
    configurations = suite_matrix.build(options["runtime"], options["plugin"], options["preload"],
                                        options["frames"], options["cycles"])
    if options["only"]:
        patterns = [p for p in options["only"].split(",") if p]
        configurations = [c for c in configurations
                          if any(fnmatch.fnmatchcase(c.name, p) for p in patterns)]
    carried = {}
    if earlier:
        failed = {c["name"] for c in earlier["configurations"] if c["verdict"] == "failed"}
        configurations = [c for c in configurations if c.name in failed]
        # Everything not run again is taken over, a failure --only leaves out
        # included.
        again = {c.name for c in configurations}
        carried = {c["name"]: c for c in earlier["configurations"] if c["name"] not in again}
        if not failed:
            print("suite: no configuration failed in %s" % options["rerun_failed"])
    if not configurations and not carried:
        print("suite: no configuration to run (--only matches none)", file=sys.stderr)
        return EXIT_BAD_OPTIONS

    try:
        os.makedirs(os.path.join(out, CONFIGURATIONS_DIR), exist_ok=True)
    except OSError as e:
        print("suite: cannot make the folder %s: %s" % (out, e), file=sys.stderr)
        return EXIT_COULD_NOT_RUN
    folder_of = lambda name: os.path.join(out, CONFIGURATIONS_DIR, name)  # noqa: E731
    if earlier and out != options["rerun_failed"]:
        for name in carried:
            source = os.path.join(options["rerun_failed"], CONFIGURATIONS_DIR, name)
            shutil.rmtree(folder_of(name), ignore_errors=True)
            if os.path.isdir(source):
                shutil.copytree(source, folder_of(name), symlinks=True)

    started = time.time()
    print("suite: %d configurations, %d at once, into %s%s" % (
        len(configurations), jobs, out,
        " (%d taken over from the earlier suite)" % len(carried) if carried else ""))
    sys.stdout.flush()

    def on_done(configuration, outcome, finished, total):
        how = ("stopped after %.0f s" % outcome.seconds if outcome.timed_out
               else "signal %d" % outcome.signal_number if outcome.signal_number is not None
               else "exit %d" % outcome.exit_code)
        print("suite: [%d/%d] %s: %s (%.1f s)" % (finished, total, configuration.name, how,
                                                 outcome.seconds))
        sys.stdout.flush()

    if not earlier:
        # A new suite in an earlier one's folder: none of that one's
        # configurations is left to be taken for this one's.
        for name in earlier_configurations(out):
            shutil.rmtree(folder_of(name), ignore_errors=True)
    try:
        outcomes = suite_run.run_all(host, configurations, lambda c: folder_of(c.name), jobs,
                                     options["timeout"], on_done)
    except KeyboardInterrupt:
        print("suite: interrupted; the sessions running were stopped", file=sys.stderr)
        return EXIT_INTERRUPTED
    results = []
    for c in suite_matrix.build(options["runtime"], options["plugin"], options["preload"],
                                options["frames"], options["cycles"]):
        if c.name in carried:
            entry = dict(carried[c.name], carried=True)
            results.append(entry)
            continue
        if c.name not in outcomes:
            continue
        o = outcomes[c.name]
        outcome = {"exit_code": o.exit_code, "signal": o.signal_number,
                   "timed_out": o.timed_out, "seconds": round(o.seconds, 3)}
        try:
            with open(os.path.join(folder_of(c.name), suite_run.TERMINAL_FILE),
                      encoding="utf-8", errors="replace") as f:
                terminal = f.read()
        except OSError:
            terminal = ""
        entry = {"name": c.name, "axes": c.axes, "args": c.args, "outcome": outcome,
                 "carried": False}
        entry.update(suite_results.read_configuration(folder_of(c.name), outcome, terminal,
                                                      options["timeout"]))
        results.append(entry)
    verdict, unused = suite_results.judge(results, waivers, options["strict"])

    runs = (earlier["runs"] if earlier else []) + [{
        "command": command_text(invoked_as, args), "cwd": os.getcwd(),
        "environment": {k: os.environ[k] for k in RECORDED_ENVIRONMENT if k in os.environ},
        "started": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(started)),
        "seconds": round(time.time() - started, 1)}]
    suite = {"format": FORMAT, "verdict": verdict, "strict": options["strict"],
             "options": {k: options[k] for k in ("runtime", "plugin", "preload", "frames",
                                                  "cycles", "timeout")},
             "runs": runs,
             "simulator": simulator_version(host),
             "inputs": input_files(host, options["runtime"], options["plugin"],
                                   options["preload"]),
             "waivers_file": waivers_source, "waivers_text": waivers_text,
             "waivers": [w.as_dict() for w in waivers],
             "waivers_unused": [w.as_dict() for w in unused],
             "configurations": results}
    suite["preloaded"] = preloaded_libraries(suite, folder_of)
    with open(os.path.join(out, SUITE_FILE), "w", encoding="utf-8") as f:
        json.dump(suite, f, indent=1, sort_keys=True)
    write_suite_summary(suite, os.path.join(out, SUITE_SUMMARY_FILE))
    report = os.path.join(out, REPORT_FILE)
    suite_report.write(suite, out, report)

    counts = {v: sum(1 for c in results if c["verdict"] == v)
              for v in ("passed", "waived", "failed")}
    for c in results:
        for f in c["failures"]:
            print("suite: %s %s: %s%s" % (c["name"], f["check"],
                                          "waived (%s): " % f["waiver"] if "waiver" in f else "",
                                          f["text"].splitlines()[0] if f["text"] else ""))
    for w in unused:
        print("suite: waiver of line %d (%s in %s) named no failure" % (
            w.line, w.check, w.configuration))
    print("suite: %s: %d configurations, %d passed, %d waived, %d failed; report %s" % (
        verdict.upper(), len(results), counts["passed"], counts["waived"], counts["failed"],
        report))
    if options["bundle"]:
        try:
            suite_bundle.write(suite, out, options["bundle"])
        except OSError as e:
            print("suite: the bundle %s was not written: %s" % (options["bundle"], e),
                  file=sys.stderr)
            return EXIT_COULD_NOT_RUN
        print("suite: bundle %s" % options["bundle"])
    return EXIT_FAILED if verdict == "failed" else EXIT_PASSED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
