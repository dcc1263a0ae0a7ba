#!/usr/bin/env python3
"""Checks that the README and the docs name only what exists.

    tools/check_docs.py [ROOT]

Reads ROOT/README.md and every Markdown file under ROOT/docs and ROOT/tests
(ROOT is the repository, by default this script's). In each it checks
  - every relative link, [text](path) or ![text](path): the file or folder
    exists, and a #fragment names a heading of the Markdown file it points
    at (GitHub's anchors: lower case, punctuation dropped, spaces as -);
  - every path in backticks that starts with one of the repository's own
    folders (`src/...`, `tests/...`, ...) or is one of its top-level files:
    it exists, or, with * or ?, matches something.
Paths under the build folders (build/, build-web/, ...) are made by the
build and are not checked, nor are placeholders in capitals (`docs/NAME.png`).
Prints every name that does not exist, and exits 1 when there is any.
"""
import glob
import os
import re
import sys

FOLDERS = ("src", "tests", "tools", "docs", "bench", "third_party_licenses", ".ci")
TOP_FILES = ("Makefile", "CMakeLists.txt", "README.md")
PLACEHOLDERS = {"NAME", "SIZE", "KEY", "SCRIPT", "CASE", "FOLDER", "ROOT", "VERSION", "ARCH"}

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')
CODE = re.compile(r'`([^`\n]+)`')
FENCE = re.compile(r'^```.*?^```', re.MULTILINE | re.DOTALL)
HEADING = re.compile(r'^#{1,6}\s+(.+?)\s*#*\s*$', re.MULTILINE)


def anchor(heading):
    text = re.sub(r'`|\*|_(?=\w)|(?<=\w)_', '', heading).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub('', f.read())
    return {anchor(h) for h in HEADING.findall(text)}


def is_placeholder(path):
    parts = re.split(r'[/.\-]', path)
    return any(part in PLACEHOLDERS for part in parts)


def markdown_files(root):
    found = [os.path.join(root, "README.md")]
    for folder in ("docs", "tests"):
        for directory, _, names in os.walk(os.path.join(root, folder)):
            if "node_modules" in directory:
                continue
            found += [os.path.join(directory, n) for n in sorted(names) if n.endswith(".md")]
    return [f for f in found if os.path.isfile(f)]


def check(root):
    problems = []
    for doc in markdown_files(root):
        here = os.path.dirname(doc)
        shown = os.path.relpath(doc, root)
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(text):
            if re.match(r'^[a-z][a-z0-9+.-]*:', target):
                continue  # a web address
            path, _, fragment = target.partition('#')
            full = os.path.normpath(os.path.join(here, path)) if path else doc
            if not os.path.exists(full):
                problems.append(f"{shown}: the link {target} names no file")
            elif fragment and full.endswith(".md") and fragment not in anchors(full):
                problems.append(f"{shown}: the link {target} names no heading of {os.path.relpath(full, root)}")
        for code in CODE.findall(FENCE.sub('', text)):
            path = code.strip().rstrip('/')
            if not re.fullmatch(r'[\w.*?/\-]+', path) or is_placeholder(path):
                continue
            if not (path.split('/')[0] in FOLDERS and '/' in path or path in TOP_FILES):
                continue
            full = os.path.join(root, path)
            if not (glob.glob(full) if any(c in path for c in '*?') else os.path.exists(full)):
                problems.append(f"{shown}: `{code}` does not exist")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
