#!/usr/bin/env python3
"""Writes the Java 8 API as a jar of class files that hold signatures only,
from the JDK's ct.sym (what javac --release 8 compiles against), for
ProGuard's library path: Debian's ProGuard reads class files up to Java 13,
the JDK's own modules are newer. Only the version number is changed.

    java8_api.py CT_SYM JAR
"""
import sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
seen = set()
with zipfile.ZipFile(src) as ct, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as out:
    for entry in ct.namelist():
        release, _, rest = entry.partition("/")
        if "8" not in release or not rest.endswith(".sig"):
            continue
        module, _, path = rest.partition("/")
        name = path[:-4] + ".class"
        if name in seen:
            continue
        seen.add(name)
        data = bytearray(ct.read(entry))
        data[6:8] = (52).to_bytes(2, "big")
        out.writestr(name, bytes(data))
