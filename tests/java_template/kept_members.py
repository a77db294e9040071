#!/usr/bin/env python3
"""Checks that app classes shrunk under the package's keep rules still hold
every class and member libGfxPluginKavroXRLoader.so reaches through JNI.

The list comes from the library's own sources, not from a copy: the app
classes it looks up (the class-name constants handed to FindAppClass that
are not the framework's), the control class's static methods and fields
(the name and signature literals of its lookups, through the helpers that
add a fixed signature), and the natives it implements (its Java_ functions).

    kept_members.py SOURCE_DIR CLASSES_DIR JAVAP
    kept_members.py --list SOURCE_DIR     prints "CLASS MEMBER" lines only
"""
import re
import subprocess
import sys
from pathlib import Path

FRAMEWORK = ("android/", "java/", "javax/", "dalvik/")


def class_constants(root):
    names = {}
    for path in list(root.glob("jni/*.h")) + list(root.glob("jni/*.cpp")) + list(root.glob("unity/android/*")):
        for match in re.finditer(r'constexpr\s+const\s+char\s+(\w+)\[\]\s*=\s*"([\w/$]+)"', path.read_text()):
            names[match.group(1)] = match.group(2)
    return names


def app_classes(root, constants):
    found = set()
    for path in list(root.glob("jni/*.cpp")) + list(root.glob("unity/android/*.cpp")) + list(root.glob("loader/*.cpp")):
        for match in re.finditer(r'FindAppClass\(\s*\w+\s*,\s*(\w+|"[^"]+")\s*\)', path.read_text()):
            name = match.group(1)
            name = name.strip('"') if name.startswith('"') else constants.get(name)
            if name and not name.startswith(FRAMEWORK):
                found.add(name)
    return found


def control_members(root):
    """(kind, name, descriptor) of the control class: kind is method or field."""
    text = (root / "jni/control_class.cpp").read_text()
    # Helpers that take the member's name and add a signature of their own,
    # directly (FindStaticMethod(env, name, "()Z")) or through another helper.
    helpers = {}
    bodies = {}
    for match in re.finditer(r'\n[\w:<>\s\*&]*?\b(\w+)\(JNIEnv\* env, const char\* name\)\s*\{(.*?)\n\}', text, re.S):
        bodies[match.group(1)] = match.group(2)
    for _ in range(len(bodies) + 1):
        for helper, body in bodies.items():
            direct = re.search(r'FindStaticMethod\(env, name, "([^"]+)"\)', body)
            if direct:
                helpers[helper] = direct.group(1)
                continue
            for other, signature in list(helpers.items()):
                if re.search(r'\b%s\(env, name\)' % other, body):
                    helpers[helper] = signature
    members = set()
    for match in re.finditer(r'\b(FindStaticMethod|StaticMethodId)\([^;]*?"(\w+)",\s*"([^"]+)"\)', text):
        members.add(("method", match.group(2), match.group(3)))
    for match in re.finditer(r'\bStaticFieldId\([^;]*?"(\w+)",\s*"([^"]+)"\)', text):
        members.add(("field", match.group(1), match.group(2)))
    for helper, signature in helpers.items():
        for match in re.finditer(r'\b%s\(env, "(\w+)"\)' % helper, text):
            members.add(("method", match.group(1), signature))
    return members


def natives(root):
    """(class, method) of every Java_ function the library defines."""
    found = set()
    for path in root.glob("loader/*.cpp"):
        for match in re.finditer(r'^void (Java_\w+)\(', path.read_text(), re.M):
            parts = match.group(1).split("_")[1:]  # names without "_" need no unescaping
            found.add(("/".join(parts[:-1]), parts[-1]))
    return found


def javap(tool, classes, name):
    run = subprocess.run([tool, "-p", "-s", "-cp", str(classes), name.replace("/", ".")],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None
    members = []
    lines = run.stdout.splitlines()
    for i, line in enumerate(lines):
        descriptor = re.match(r"\s+descriptor: (\S+)", line)
        if descriptor and i > 0:
            declaration = lines[i - 1].strip().rstrip(";")
            head = declaration.split("(")[0].split()
            members.append((head[-1], descriptor.group(1), set(head[:-2])))
    return members


def contract(root):
    """{class: [(modifier, name, descriptor or None, kind)]} of the sources."""
    constants = class_constants(root)
    control = constants.get("kClassName")
    wanted = {}
    for name in app_classes(root, constants):
        wanted.setdefault(name, [])
    for kind, name, descriptor in control_members(root):
        wanted.setdefault(control, []).append(("static", name, descriptor, kind))
    for clazz, method in natives(root):
        wanted.setdefault(clazz, []).append(("native", method, None, "method"))
    return control, wanted


def main():
    if sys.argv[1] == "--list":
        control, wanted = contract(Path(sys.argv[2]))
        for clazz in sorted(wanted):
            for member in sorted(wanted[clazz], key=lambda m: m[1]):
                print("%s %s" % (clazz.replace("/", "."), member[1]))
        return 0 if control and wanted.get(control) else 1
    root, classes, tool = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    control, wanted = contract(root)
    problems = []
    if control is None or not wanted.get(control) or not any(n for n in wanted.values()):
        problems.append("found no control class and members in the sources: the parsing is out of date")
    for clazz in sorted(wanted):
        members = javap(tool, classes, clazz)
        print("class %s" % clazz)
        if members is None:
            problems.append("%s was removed" % clazz)
            continue
        for modifier, name, descriptor, kind in sorted(wanted[clazz], key=lambda m: m[1]):
            print("  %s %s %s %s" % (modifier, kind, name, descriptor or "(any signature)"))
            matches = [m for m in members if m[0] == name and (descriptor is None or m[1] == descriptor)
                       and ((kind == "field") == (not m[1].startswith("(")))]
            if not matches:
                problems.append("%s.%s %s was removed or renamed" % (clazz, name, descriptor or ""))
            elif not any(modifier in m[2] for m in matches):
                problems.append("%s.%s is not %s" % (clazz, name, modifier))
    for problem in problems:
        print("MISSING " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
