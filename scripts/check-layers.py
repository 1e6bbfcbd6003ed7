#!/usr/bin/env python3
"""Fails, naming each file, when a portable source includes against the layering.

platform/ is the floor of everything; encoders/ sits on it; engine/common/ holds what
every stage shares. The stages run as a chain (input, rawstream, filter, convert,
output) and each may include only the floor, the encoders and the stage after it;
engine/transcode/ runs the chain and may include every stage.
"""
import pathlib
import re
import sys

CHAIN = ["input", "rawstream", "filter", "convert", "output"]
FLOOR = {"platform", "encoders", "engine/common"}

ALLOWED = {
    "platform": {"platform"},
    "encoders": {"platform", "encoders"},
    "engine/common": {"platform", "engine/common"},
    "engine/transcode": FLOOR | {"engine/" + s for s in CHAIN} | {"engine/transcode"},
}
for i, stage in enumerate(CHAIN):
    ALLOWED["engine/" + stage] = FLOOR | {"engine/" + s for s in CHAIN[i:i + 2]}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer(path):
    """The layer a root-relative path belongs to, or None outside the portable core."""
    parts = path.split("/")
    if parts[0] == "platform":
        return None if len(parts) > 1 and parts[1] == "win32" else "platform"
    if parts[0] == "encoders":
        return "encoders"
    if parts[0] == "engine" and len(parts) > 2:
        return "engine/" + parts[1]
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    faults = []
    sources = [p for top in ("platform", "encoders", "engine") for p in (root / top).rglob("*")]
    for src in sorted(sources):
        if src.suffix not in (".h", ".cpp"):
            continue
        name = src.relative_to(root).as_posix()
        own = layer(name)
        if own is None:
            continue
        if own not in ALLOWED:
            faults.append(f"{name}: {own}/ is not a known layer")
            continue
        for included in INCLUDE.findall(src.read_text(encoding="utf-8", errors="replace")):
            if "/" not in included:
                continue  # beside the file itself
            target = layer(included)
            if target not in ALLOWED[own]:
                faults.append(f"{name}: includes {included}, which {own}/ may not")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
