#!/usr/bin/env python3
"""Checks the direction of the tree's #include "..." lines.

    check_layering.py --root SOURCE_DIR

- Every quoted include names its header from the tree's root ("base/log.h",
  "tools/capture/recorder.h", "tests/rig/log_capture.h"), from the public
  headers' folder ("kavroxr/...") or from a platform stand-in's folder
  (platform/unity, platform/android/include), never from the including
  file's folder: a test header therefore reads "tests/...".
- The library (base, jni, loader, unity, util, include) includes nothing of
  the tools, the tests, the benchmarks or the fuzz targets.
- The tools (tools/<tool>) include nothing of the tests, the benchmarks or
  the fuzz targets, and of another tool only the headers that tool lists in
  its public_headers.txt: the surface it offers the other tools. Everything
  else in a tool's folder is its own.
- The tools' foundation (tools/foundation) is beneath every tool: it
  includes nothing of another tool.
- The tests, the benchmarks and the fuzz targets may include any header:
  they measure and check the parts from the inside.

Prints each violation with the file and line, and exits 1 if there is any.
"""
import argparse
import os
import re
import sys

LIBRARY = ("base", "jni", "loader", "unity", "util", "include")
CHECKED = LIBRARY + ("tools", "tests", "bench", "fuzz", "bindings")
PUBLIC_ROOTS = ("include", "platform/unity", "platform/android/include")
SUPPORT = ("tests", "bench", "fuzz")
FOUNDATION = "foundation"
SOURCE = re.compile(r"\.(c|cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def first(path):
    return path.split("/", 1)[0]


def tool_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "tools" else None


def public_headers(root):
    """{tool: set of headers relative to the tree's root}."""
    surfaces = {}
    tools = os.path.join(root, "tools")
    for tool in sorted(os.listdir(tools)):
        if not os.path.isdir(os.path.join(tools, tool)):
            continue
        headers = set()
        listing = os.path.join(tools, tool, "public_headers.txt")
        if os.path.exists(listing):
            with open(listing) as f:
                for line in f:
                    name = line.split("#", 1)[0].strip()
                    if name:
                        headers.add("tools/%s/%s" % (tool, name))
        surfaces[tool] = headers
    return surfaces


def resolve(root, name):
    """The header's path from the tree's root, or None."""
    for base in ("",) + tuple(r + "/" for r in PUBLIC_ROOTS):
        if os.path.isfile(os.path.join(root, base + name)):
            return base + name
    return None


def sources(root):
    for top in CHECKED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(folder, name), root)


def check(root):
    surfaces = public_headers(root)
    problems = []
    for listed in sorted(h for headers in surfaces.values() for h in headers):
        if not os.path.isfile(os.path.join(root, listed)):
            problems.append("%s is listed as public but does not exist" % listed)
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        here = first(path)
        tool = tool_of(path)
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            where = "%s:%d: \"%s\"" % (path, number, name)
            target = resolve(root, name)
            if target is None:
                problems.append("%s is not a path from the tree's root, include/ or a "
                                "platform stand-in's folder" % where)
                continue
            there = first(target)
            if here in LIBRARY and there in ("tools",) + SUPPORT + ("bindings", "examples"):
                problems.append("%s: the library includes %s" % (where, there + "/"))
            elif tool and there in SUPPORT:
                problems.append("%s: a tool includes %s" % (where, there + "/"))
            elif tool == FOUNDATION and tool_of(target) not in (None, tool):
                problems.append("%s: the tools' foundation includes tools/%s" %
                                (where, tool_of(target)))
            elif tool and tool_of(target) not in (None, tool) and \
                    target not in surfaces.get(tool_of(target), set()):
                problems.append("%s: tools/%s includes a header that tools/%s does not list "
                                "in its public_headers.txt" % (where, tool, tool_of(target)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    problems = check(os.path.realpath(args.root))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) break the layering" % len(problems))
        return 1
    print("layering: every include follows the tree's layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
