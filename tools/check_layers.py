#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of an area at its own level or above.

The areas, lowest first, as the CMake libraries link them: an area may include its own headers
and those of areas on lower levels only.
"""
import pathlib
import re
import sys

LEVELS = {
    "support": 0,
    "shell": 1,
    "project": 1,
    "account": 1,
    "git": 2,
    "command": 3,
    "services": 4,
    "bridge": 5,
    "host": 6,
    "app": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h") or not path.is_file():
            continue
        area = path.relative_to(src).parts[0]
        if area not in LEVELS:
            yield f"{path}: folder {area} has no level in tools/check_layers.py"
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if target == area or target not in LEVELS:
                continue
            if LEVELS[target] >= LEVELS[area]:
                line = text.count("\n", 0, match.start()) + 1
                yield f"{path}:{line}: {area} includes {target}, which is not below it"


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = list(violations(src))
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) across layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
