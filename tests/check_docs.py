#!/usr/bin/env python3
"""The cheap part of docs/maintainers.md kept true to the tree:

- its table of test stages names the stages scripts/test.sh runs, no more and no fewer;
- in its lists of files (the bullets "- `FOLDER/`: ..." under the tree sketch), every name is a
  file of the tree, and every source file of those folders is named there;
- every script and program of bench/ is named in it (as `bench/NAME` or `build/bench/NAME`).

In a list, a name without a folder is a file of the bullet's folder, one with a folder is a path
from the tree's root, and a name without an ending stands for its .h and .cpp (and the per-system
files of them, such as `signals` for signals_windows.cpp). Names of functions and programs in the
same lines (camelCase, or with a hyphen) are not files. Each fault is printed as one line that
says which file is missing from which list, or which named file does not exist.

Run as: check_docs.py [TREE]   (the tree above this file by default)
"""

import re
import sys
from pathlib import Path

SOURCE_ENDINGS = (".h", ".cpp")
# The endings of the per-system forms of a file, beside its POSIX form of the plain name.
SYSTEM_FORMS = r"(_windows|_web)?"
# A name in backticks that may be a file: lower case, digits, underscores, slashes and one ending.
FILE_NAME = re.compile(r"^[a-z0-9_/]+(\.[a-z]+)?$")
# The stages of scripts/test.sh: the list it runs when none is named.
STAGE_LIST = re.compile(r"\|\|\s*stages=\(([^)]*)\)")
# A row of the stage table: | `stage` | ...
STAGE_ROW = re.compile(r"^\|\s*`([a-z0-9_-]+)`\s*\|")
# A file list: "- `FOLDER/`: ..." and the lines indented under it.
LIST_START = re.compile(r"^- `([a-z0-9_/]+/)`:")


def stage_faults(tree, doc):
    script = (tree / "scripts" / "test.sh").read_text()
    found = STAGE_LIST.search(script)
    if not found:
        return ["scripts/test.sh: the default list of stages (|| stages=(...)) was not found"]
    stages = found.group(1).split()
    table = [m.group(1) for line in doc.splitlines() if (m := STAGE_ROW.match(line))]
    faults = [f"docs/maintainers.md: the stage `{s}` of scripts/test.sh is missing from the "
              "table of stages under \"## Tests\"" for s in stages if s not in table]
    faults += [f"docs/maintainers.md: the table of stages names `{s}`, which scripts/test.sh "
               "does not run" for s in table if s not in stages]
    return faults


def file_lists(doc):
    """{folder: [names in backticks of its bullet]}, in the order of the document."""
    lists = {}
    folder = None
    for line in doc.splitlines():
        start = LIST_START.match(line)
        if start:
            folder = start.group(1)
            lists.setdefault(folder, [])
            line = line[start.end():]
        elif folder is None or not line.startswith("  "):
            folder = None
            continue
        lists[folder] += re.findall(r"`([^`]+)`", line)
    return lists


def files_named(tree, folder, name):
    """The files of the tree that `name` in the list of `folder` names (none: it names nothing)."""
    path = Path(name) if "/" in name else Path(folder) / name
    if path.suffix:
        return [path] if (tree / path).is_file() else []
    return sorted(p.relative_to(tree) for p in (tree / path.parent).glob(path.name + "*")
                  if p.is_file() and p.suffix in SOURCE_ENDINGS
                  and re.fullmatch(re.escape(path.name) + SYSTEM_FORMS, p.stem))


def list_faults(tree, doc):
    faults = []
    for folder, names in file_lists(doc).items():
        if not (tree / folder).is_dir():
            faults.append(f"docs/maintainers.md: the list of {folder} names a folder that does "
                          "not exist")
            continue
        named = set()
        for name in names:
            if not FILE_NAME.match(name) or name.endswith("/"):
                continue  # a function, a program, a folder
            files = files_named(tree, folder, name)
            if not files:
                faults.append(f"docs/maintainers.md: the list of {folder} names `{name}`, but "
                              "no such file exists")
            named.update(files)
        for source in sorted((tree / folder).iterdir()):
            relative = source.relative_to(tree)
            if source.suffix in SOURCE_ENDINGS and relative not in named:
                faults.append(f"docs/maintainers.md: {relative} is missing from the list of "
                              f"{folder} (the bullet \"- `{folder}`:\")")
    return faults


def bench_faults(tree, doc):
    mentioned = set(re.findall(r"`(?:build/)?bench/(?:lib)?([A-Za-z0-9_.]+?)(?:\.so)?[` ]", doc))
    faults = []
    for source in sorted((tree / "bench").iterdir()):
        if source.suffix not in (".sh", ".py", ".cpp", ".h"):
            continue
        if source.name not in mentioned and source.stem not in mentioned:
            how = f"`bench/{source.name}`"
            if source.suffix == ".cpp":
                how += f" or `build/bench/{source.stem}`"
            faults.append(f"docs/maintainers.md: bench/{source.name} is missing from the "
                          f"benchmarks (\"## Benchmarks\"; name it as {how})")
    return faults


def main(arguments):
    tree = Path(arguments[0]) if arguments else Path(__file__).resolve().parents[1]
    doc = (tree / "docs" / "maintainers.md").read_text()
    faults = stage_faults(tree, doc) + list_faults(tree, doc) + bench_faults(tree, doc)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults: docs/maintainers.md no longer matches the tree")
        return 1
    print("docs/maintainers.md matches the tree's stages, file lists and benchmarks")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
