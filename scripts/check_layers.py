#!/usr/bin/env python3
# Checks the editor's folder layers over its include lines: every `#include "<folder>/..."` in
# editor/src goes to its own folder or to one listed before it under "## Layers" in editor/README.md,
# so the folder graph has no cycle; only editor.cpp and app/composition.cpp include editor.h.
#   check_layers.py <editor folder>
import pathlib, re, sys

editor = pathlib.Path(sys.argv[1])
src = editor / "src"
readme = (editor / "README.md").read_text()
section = readme.split("## Layers", 1)[1].split("\n## ", 1)[0] if "## Layers" in readme else ""
layers = re.findall(r"^\d+\. `([a-z_]+)/`", section, re.M)
rank = {folder: i for i, folder in enumerate(layers)}
folders = sorted(p.name for p in src.iterdir() if p.is_dir())

errors, edges = [], {}
errors += [f"src/{f}/ is in no layer of README.md" for f in folders if f not in rank]
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    name = path.relative_to(src).as_posix()
    here = name.split("/")[0] if "/" in name else None
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        if line.startswith('#include "editor.h"') and name not in ("editor.cpp", "app/composition.cpp"):
            errors.append(f"{name}:{number} includes editor.h")
        match = re.match(r'#include "([a-z_]+)/', line)
        if not match or here is None or match.group(1) == here or match.group(1) not in rank or here not in rank:
            continue
        there = match.group(1)
        edges.setdefault(here, set()).add(there)
        if rank[there] > rank[here]:
            errors.append(f"{name}:{number} includes {there}/, a layer above {here}/")

# Folders in a loop (an upward include above makes one): each is named.
def reach(start):
    found, todo = set(), [start]
    while todo:
        for nxt in edges.get(todo.pop(), ()):
            if nxt not in found:
                found.add(nxt)
                todo.append(nxt)
    return found
looped = sorted(f for f in edges if f in reach(f))
if looped:
    print(f"folders in an include loop: {len(looped)}: {' '.join(looped)}")
print("\n".join(errors) if errors else f"layers kept: {len(rank)} folders, {sum(len(v) for v in edges.values())} folder pairs")
sys.exit(1 if errors else 0)
