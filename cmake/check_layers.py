#!/usr/bin/env python3
"""Checks the layer order of src/: every #include "<folder>/..." of a file in src/<folder>/
must name its own folder or a folder that its folder's library links (directly or through
others). The allowed folders come from the build's link graph, written by CMake
(varsel_layer_order_test in cmake/VarselHelpers.cmake):

    check_layers.py BUILD/layers.txt SRC-DIR

Each fault is printed as FILE:LINE with the two layers; the exit status is 1 if there is any.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def read_map(path):
    """{folder or './file': (allowed folders, target)} from the map CMake wrote."""
    layers = {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        entry, _, target = line.partition("#")
        key, _, allowed = entry.partition(":")
        layers[key.strip()] = (set(allowed.split()), target.strip())
    return layers


def relation(layers, used, user):
    """How folder `used` stands to folder `user`: above it, beside it, or not built here."""
    if used not in layers:
        return "not a layer of this build"
    if user in layers[used][0]:
        return "above it"
    return "beside it"


def main():
    layers = read_map(sys.argv[1])
    src = pathlib.Path(sys.argv[2])
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    faults = []

    # Layers that link each other are no order at all.
    for folder, (allowed, target) in sorted(layers.items()):
        for other in sorted(allowed - {folder}):
            if other in layers and folder in layers[other][0] and folder < other:
                faults.append(f"src/CMakeLists.txt: layers {folder} ({target}) and {other} "
                              f"({layers[other][1]}) link each other")

    unchecked = []
    for path in sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp")):
        rel = path.relative_to(src)
        key = rel.parts[0] if len(rel.parts) > 1 else f"./{rel}"
        if key not in layers:
            unchecked.append(key)
            continue
        allowed, target = layers[key]
        user = key if len(rel.parts) > 1 else str(rel)
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in folders or match.group(1) in allowed:
                continue
            used = match.group(1)
            faults.append(
                f"src/{rel}:{number}: {line.strip()}: layer {user} may not use layer {used} "
                f"({relation(layers, used, key)}); {target} links only: {' '.join(sorted(allowed))}")

    for folder in sorted(set(unchecked)):
        print(f"note: src/{folder.removeprefix('./')} is not built in this configuration; "
              "its includes are not checked")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layer order; the order is the link lists of "
              "src/CMakeLists.txt (README, Layout)")
        return 1
    print(f"layer order kept (the allowed folders: {sys.argv[1]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
