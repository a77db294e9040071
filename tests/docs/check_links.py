#!/usr/bin/env python3
"""Checks that the relative links of the tree's pages resolve.

    check_links.py --root DIR

The pages are DIR/README.md and every DIR/docs/**/*.md. A link names a file
or folder relative to its page, optionally with #ANCHOR; an anchor of a page
must be one of its headings as the renderer names them (lower case, spaces to
hyphens, punctuation dropped, a repeated heading's anchor suffixed -1, -2,
...) or an HTML id. Links with a scheme (https:, mailto:) are not followed.
Code (fenced blocks, indented blocks and inline code spans) holds no links.

Prints each broken link as PAGE:LINE: TARGET: WHY, and exits 1 if there is
any.
"""
import argparse
import os
import re
import sys
import urllib.parse

FENCE = re.compile(r"^( {0,3})(```+|~~~+)")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t#]*$")
# [text](target) or ![alt](target), the text possibly across lines; an
# optional title after the target.
INLINE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(\S+)", re.MULTILINE)
HTML_ID = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def blank(text):
    """The text with every character but line ends replaced by a space."""
    return re.sub(r"[^\n]", " ", text)


def without_code_blocks(text):
    """The page with its code blocks blanked out, so that offsets keep their
    lines."""
    out = []
    fence = None
    previous_blank = True
    in_indented = False
    for line in text.split("\n"):
        if fence:
            if line.strip().startswith(fence):
                fence = None
            out.append(blank(line))
            continue
        match = FENCE.match(line)
        if match:
            fence = match.group(2)[:3]
            out.append(blank(line))
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and (previous_blank or in_indented):
            in_indented = True
            out.append(blank(line))
            continue
        in_indented = False
        previous_blank = line.strip() == ""
        out.append(line)
    return "\n".join(out)


def without_code(text):
    """The page with its code blocks and code spans blanked out."""
    text = without_code_blocks(text)
    # Inline code spans: a run of backticks up to the same run, within a
    # paragraph.
    return re.sub(r"(`+)((?:(?!\n[ \t]*\n).)+?)\1", lambda m: blank(m.group(0)), text,
                  flags=re.DOTALL)


def slug(heading):
    heading = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    heading = heading.replace("`", "").strip().lower()
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")


def anchors(path, cache):
    if path not in cache:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        found = set(HTML_ID.findall(text))
        seen = {}
        for line in without_code_blocks(text).split("\n"):
            match = HEADING.match(line)
            if not match:
                continue
            name = slug(match.group(2))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else "%s-%d" % (name, count))
        cache[path] = found
    return cache[path]


def pages(root):
    found = []
    readme = os.path.join(root, "README.md")
    if os.path.isfile(readme):
        found.append(readme)
    for folder, dirs, files in os.walk(os.path.join(root, "docs")):
        dirs.sort()
        found.extend(os.path.join(folder, f) for f in sorted(files) if f.endswith(".md"))
    return found


def check(page, root, cache):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    prose = without_code(text)
    targets = [(m.start(), m.group(2).strip("<>")) for m in INLINE_LINK.finditer(prose)]
    targets += [(m.start(), m.group(1)) for m in REFERENCE.finditer(prose)]
    problems = []
    name = os.path.relpath(page, root)
    for offset, target in sorted(targets):
        if SCHEME.match(target):
            continue
        line = prose.count("\n", 0, offset) + 1
        path, _, anchor = target.partition("#")
        path = urllib.parse.unquote(path)
        if path.startswith("/"):
            problems.append("%s:%d: %s: not relative to the page" % (name, line, target))
            continue
        resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(resolved):
            problems.append("%s:%d: %s: no such file" % (name, line, target))
            continue
        if anchor and resolved.endswith(".md") and os.path.isfile(resolved):
            if urllib.parse.unquote(anchor).lower() not in anchors(resolved, cache):
                problems.append("%s:%d: %s: no such heading in %s" %
                                (name, line, target, os.path.relpath(resolved, root)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    cache = {}
    problems = []
    for page in pages(root):
        problems.extend(check(page, root, cache))
    for problem in problems:
        print(problem)
    if problems:
        print("%d broken link(s); each names a file or a heading that does not exist" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
