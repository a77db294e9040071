"""The bundle a maker attaches to a release: one .tgz of the suite's report,
each configuration's conformance.xml, summary.txt and terminal output, the
SHA-256 of the runtime, the plug-in and every preloaded library, the
simulator's version and the exact command.

Everything sits under one folder, kavro-xr-suite/, in name order, owned by
0:0, every entry (and the gzip header) dated at the suite's start: two
suites of the same inputs give the same entries, whose contents differ only
in times (the measured durations, the dates)."""

import calendar
import gzip
import io
import os
import tarfile
import time

TOP = "kavro-xr-suite"
PER_CONFIGURATION = ("conformance.xml", "summary.txt", "terminal.txt")


def _started(suite):
    try:
        return calendar.timegm(time.strptime(suite["runs"][-1]["started"],
                                             "%Y-%m-%d %H:%M:%S UTC"))
    except (KeyError, ValueError, IndexError):
        return 0


def _digests_text(suite):
    lines = ["# role, SHA-256, file"]
    for f in suite["inputs"] + suite.get("preloaded", []):
        lines.append("%s\t%s\t%s" % (f["role"], f["sha256"], f["path"]))
    return "\n".join(lines) + "\n"


def _version_text(suite):
    sim = suite["simulator"]
    lines = ["kavro-xr-sim %s" % sim["version"], "commit %s" % sim["commit"]]
    for f in sim["files"]:
        lines.append("%s\t%s\t%s" % (f["role"], f["sha256"], f["path"]))
    return "\n".join(lines) + "\n"


def _command_text(suite):
    lines = []
    for run in suite["runs"]:
        lines.append("cd %s" % run["cwd"])
        for key in sorted(run.get("environment", {})):
            lines.append("export %s=%s" % (key, run["environment"][key]))
        lines.append(run["command"])
    return "\n".join(lines) + "\n"


def entries(suite, out):
    """(name in the bundle, bytes) in the bundle's order."""
    found = []

    def add_file(name, path):
        try:
            with open(path, "rb") as f:
                found.append((name, f.read()))
        except OSError:
            pass

    add_file("report.html", os.path.join(out, "report.html"))
    add_file("suite-summary.txt", os.path.join(out, "suite-summary.txt"))
    found.append(("sha256.txt", _digests_text(suite).encode()))
    found.append(("version.txt", _version_text(suite).encode()))
    found.append(("command.txt", _command_text(suite).encode()))
    for c in suite["configurations"]:
        for name in PER_CONFIGURATION:
            add_file("configurations/%s/%s" % (c["name"], name),
                     os.path.join(out, "configurations", c["name"], name))
    return sorted(found)


def write(suite, out, path):
    mtime = _started(suite)
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        folders = set()
        for name, data in entries(suite, out):
            parts = name.split("/")[:-1]
            for k in range(len(parts) + 1):
                folder = "/".join([TOP] + parts[:k])
                if folder not in folders:
                    folders.add(folder)
                    info = tarfile.TarInfo(folder)
                    info.type, info.mode, info.mtime = tarfile.DIRTYPE, 0o755, mtime
                    tar.addfile(info)
            info = tarfile.TarInfo("%s/%s" % (TOP, name))
            info.size, info.mode, info.mtime = len(data), 0o644, mtime
            tar.addfile(info, io.BytesIO(data))
    temporary = path + ".part"
    with open(temporary, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=mtime) as z:
            z.write(buffer.getvalue())
    os.replace(temporary, path)
