#!/usr/bin/env python3
"""Every function and global the public headers declare for export is named
in the export lists, and every name of the lists is declared for export in a
public header.

The headers are parsed by clang as the library is built (KAVRO_BUILDING_LIBRARY,
so that KAVRO_EXPORT is the visibility attribute), and clang's syntax tree
gives each declaration's linker name: a declaration counts when it carries
the attribute itself, or is a member declared, not defined, in a class that
does. The names are demangled by c++filt, as nm -C shows the library's
symbols, and compared with the lists' names.

  check_declared_exports.py --clang CLANG++ --cxxfilt C++FILT --include DIR
      --jni-include DIR --lists DIR [--substitute @NAME@=VALUE ...]
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

MEMBER_KINDS = {"CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}
RECORD_KINDS = {"CXXRecordDecl", "ClassTemplateSpecializationDecl"}


def public_headers(include_dir):
    return sorted(glob.glob(os.path.join(include_dir, "kavroxr", "**", "*.h"), recursive=True))


def syntax_tree(args, headers):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as unit:
        for header in headers:
            unit.write('#include "%s"\n' % header)
        unit_path = unit.name
    try:
        command = [args.clang, "-x", "c++", "-std=c++17", "-fsyntax-only", "-DKAVRO_BUILDING_LIBRARY",
                   "-I", args.include, "-I", args.jni_include,
                   "-I", os.path.join(args.jni_include, "linux"),
                   "-Xclang", "-ast-dump=json", unit_path]
        try:
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True)
        except FileNotFoundError:
            sys.exit("%s is missing: scripts/install-deps.sh installs it (Debian's clang)"
                     % args.clang)
    finally:
        os.unlink(unit_path)
    if result.returncode != 0:
        sys.exit("the public headers do not compile together as C++17:\n" + result.stderr)
    return json.loads(result.stdout)


class Walker:
    """Collects the exported declarations of the public headers. clang's JSON
    gives a location's file only where it differs from the location printed
    before it, so the walk follows the file in document order."""

    def __init__(self, include_dir):
        self.public_dir = os.path.realpath(os.path.join(include_dir, "kavroxr")) + os.sep
        self.file = None
        self.found = {}  # linker name -> header

    def follow(self, location):
        if not isinstance(location, dict):
            return
        for part in ("spellingLoc", "expansionLoc"):
            if part in location:
                self.follow(location[part])
        if "file" in location:
            self.file = location["file"]

    def in_public_header(self):
        return self.file is not None and os.path.realpath(self.file).startswith(self.public_dir)

    def walk(self, node, exported_record=False):
        self.follow(node.get("loc"))
        header = self.file
        public = self.in_public_header()
        rng = node.get("range", {})
        self.follow(rng.get("begin"))
        self.follow(rng.get("end"))

        inner = node.get("inner", [])
        kind = node.get("kind")
        has_attribute = any(child.get("kind") == "VisibilityAttr" for child in inner)
        name = node.get("mangledName")
        if public and name and not node.get("isImplicit"):
            if kind in ("FunctionDecl", "VarDecl") and has_attribute:
                self.found.setdefault(name, header)
            elif kind in MEMBER_KINDS and exported_record and self.declared_only(node, inner):
                self.found.setdefault(name, header)

        record_exported = kind in RECORD_KINDS and has_attribute and public
        for child in inner:
            self.walk(child, record_exported)

    @staticmethod
    def declared_only(node, inner):
        # A member defined in the class, deleted or defaulted is no symbol of
        # the library.
        if node.get("explicitlyDeleted") or node.get("explicitlyDefaulted"):
            return False
        if node.get("pure"):
            return False
        return not any(child.get("kind") == "CompoundStmt" for child in inner)


def demangle(cxxfilt, names):
    try:
        result = subprocess.run([cxxfilt], input="\n".join(names) + "\n", stdout=subprocess.PIPE,
                                text=True, check=True)
    except FileNotFoundError:
        sys.exit("%s is missing: scripts/install-deps.sh installs it (binutils)" % cxxfilt)
    return result.stdout.splitlines()


def listed_names(lists_dir, substitutions):
    names = {}  # name -> list file
    for path in sorted(glob.glob(os.path.join(lists_dir, "*.txt"))):
        with open(path) as lines:
            for line in lines:
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                for placeholder, value in substitutions:
                    line = line.replace(placeholder, value)
                names.setdefault(line, os.path.basename(path))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--cxxfilt", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--jni-include", required=True)
    parser.add_argument("--lists", required=True)
    parser.add_argument("--substitute", action="append", default=[])
    args = parser.parse_args()
    substitutions = [tuple(item.split("=", 1)) for item in args.substitute]

    headers = public_headers(args.include)
    walker = Walker(args.include)
    walker.walk(syntax_tree(args, headers))
    mangled = sorted(walker.found)
    declared = {}
    for linker_name, shown in zip(mangled, demangle(args.cxxfilt, mangled)):
        header = os.path.relpath(walker.found[linker_name], os.path.dirname(args.include))
        declared.setdefault(shown, header)
    listed = listed_names(args.lists, substitutions)

    problems = []
    for name in sorted(set(declared) - set(listed)):
        problems.append("%s is declared for export in %s but named in no list of exports/"
                        % (name, declared[name]))
    for name in sorted(set(listed) - set(declared)):
        problems.append("%s of exports/%s is declared for export in no public header"
                        % (name, listed[name]))
    if problems:
        print("\n".join(problems))
        print("%d exported names declared, %d listed: they differ" % (len(declared), len(listed)))
        return 1
    print("%d names declared for export in %d public headers, each in the export lists"
          % (len(declared), len(headers)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
