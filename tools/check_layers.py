#!/usr/bin/env python3
"""Checks the include graph of src/: the folders form layers, and no source
file reaches itself through its includes. Also that operating-system
differences stay in the platform folder: a test for Windows, Linux or the
browser (Emscripten), or an Emscripten header, anywhere else is an error.

    tools/check_layers.py [SRC]

A folder may include its own files and those of the folders in lower
layers, never a folder of its own layer or above. A header and the .cpp of
the same name count as one module, so a circle that runs through
implementations (a.cpp uses b.h, b.cpp uses a.h) is found as well as one
between headers. Prints every offending include and every circle, and exits
1 when there is any.
"""
import os
import re
import sys

# Lowest first. Folders on one line share a layer and may not include
# each other.
LAYERS = [
    ["platform"],
    ["world", "records", "sound"],
    ["flight"],
    ["presentation"],
    ["game"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
OS_TEST = re.compile(
    r'^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|__EMSCRIPTEN__|EMSCRIPTEN)\b',
    re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<(emscripten[/.][^>]*)>', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")


def source_files(src):
    for directory, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), src)


def resolve(src, including, name):
    """The file an include names, as the build finds it: beside the
    including file, then under src/, then in the platform folder (whose
    header the game includes by its bare name)."""
    for base in (os.path.dirname(including), "", "platform"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def folder_of(path):
    return path.split(os.sep)[0]


def module_of(path):
    return os.path.splitext(path)[0]


def find_circles(graph):
    """Every elementary circle reachable in a small graph, each reported
    once, starting at its smallest module."""
    circles = set()

    def walk(start, node, trail):
        for successor in sorted(graph.get(node, ())):
            if successor == start:
                circles.add(tuple(trail))
            elif successor > start and successor not in trail:
                walk(start, successor, trail + [successor])

    for start in sorted(graph):
        walk(start, start, [start])
    return sorted(circles)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = []
    graph = {}
    for path in source_files(src):
        with open(os.path.join(src, path), encoding="utf-8") as f:
            text = f.read()
        if folder_of(path) != "platform" and OS_TEST.search(text):
            problems.append(f"{path}: tests the operating system outside src/platform")
        if folder_of(path) != "platform":
            for header in SYSTEM_INCLUDE.findall(text):
                problems.append(f"{path}: includes <{header}> outside src/platform")
        for name in INCLUDE.findall(text):
            target = resolve(src, path, name)
            if target is None:
                problems.append(f"{path}: includes \"{name}\", which is not in src/")
                continue
            here, there = folder_of(path), folder_of(target)
            for folder in (here, there):
                if folder not in RANK:
                    problems.append(f"{path}: folder {folder} has no layer")
            if here != there and here in RANK and there in RANK and RANK[there] >= RANK[here]:
                problems.append(f"{path}: includes {target}, from {here} into {there}, which is not a lower layer")
            if module_of(path) != module_of(target):
                graph.setdefault(module_of(path), set()).add(module_of(target))
    for circle in find_circles(graph):
        problems.append("circle: " + " -> ".join(circle + (circle[0],)))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("layers: " + " < ".join(", ".join(folders) for folders in LAYERS) + "; no circles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
