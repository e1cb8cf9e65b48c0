#!/usr/bin/env python3
# Checks the editor's layers (editor/README.md, "## Layers": its folders, lowest first) over the
# include lines and the declarations of editor/src and the editor's tests:
# - a folder includes only itself and the folders listed before it, so the folder graph has no cycle;
# - the root files stand above every folder: editor.h puts the folders' records together and, with
#   editor.cpp and main.cpp, may include any of them; editor.h is included by those two and by the
#   composition root (app/composition.cpp) alone;
# - a function is declared in the folder that defines it: a header of one folder never declares what
#   a source of another defines;
# - a test of tests/editor/<folder>/ builds that folder's layer alone: it includes (itself and through
#   the test kit's headers, tests/support/ and tests/editor/*.h, whose includes count as its own) only
#   headers of <folder> and the folders below it; or, to test <folder> in place, it builds the whole
#   editor: editor.h and the composition root's folder app/ (the kit's EditorTest fixtures), after
#   which it may reach any folder. The tests of app/ test the whole editor. The tests of the folders
#   named in BUILT_ALONE never build the whole editor (their program links their layer alone).
#   check_layers.py <editor folder> [<tests folder>]   (the tests folder defaults to ../tests beside it)
import pathlib, re, sys

# The folders whose tests build their layer alone.
BUILT_ALONE = ("document",)

editor = pathlib.Path(sys.argv[1]).resolve()
tests = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else editor.parent / "tests"
src = editor / "src"
readme = (editor / "README.md").read_text()
section = readme.split("## Layers", 1)[1].split("\n## ", 1)[0] if "## Layers" in readme else ""
layers = re.findall(r"^\d+\. `([a-z_]+)/`", section, re.M)
rank = {folder: i for i, folder in enumerate(layers)}
folders = sorted(p.name for p in src.iterdir() if p.is_dir())
ROOT_FILES = ("editor.h", "editor.cpp", "main.cpp")
INCLUDERS_OF_EDITOR_H = ("editor.cpp", "main.cpp", "app/composition.cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

errors, edges = [], {}
errors += [f"src/{f}/ is in no layer of README.md" for f in folders if f not in rank]


def editor_folder(name):
    """The folder of editor/src an include names ("editor.h" for the root header); None for others."""
    if name == "editor.h":
        return "editor.h"
    match = re.match(r"([a-z_]+)/", name)
    return match.group(1) if match and match.group(1) in rank and (src / name).exists() else None


# ---- The folders' include lines, and the root files ------------------------------------------------
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    name = path.relative_to(src).as_posix()
    here = name.split("/")[0] if "/" in name else None
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        if match.group(1) == "editor.h" and name not in INCLUDERS_OF_EDITOR_H:
            errors.append(f"src/{name}:{number} includes editor.h (only {', '.join(INCLUDERS_OF_EDITOR_H)} do)")
        there = editor_folder(match.group(1))
        if here is None:
            if name not in ROOT_FILES:
                errors.append(f"src/{name} is a file of no folder and no root file ({', '.join(ROOT_FILES)})")
            continue
        if there in (None, "editor.h", here) or here not in rank:
            continue
        edges.setdefault(here, set()).add(there)
        if rank[there] > rank[here]:
            errors.append(f"src/{name}:{number} includes {there}/, a layer above {here}/")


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


# ---- Declarations live where they are defined ---------------------------------------------------------
# Free functions at namespace scope start at the line's first column (the code's style): a header's
# "type Name(parameters);" is a declaration, a source's "type Name(parameters) {" a definition, unless
# it is static or inside an anonymous namespace. A function is named by its name and its parameters'
# types, so overloads of one name in two folders are told apart.
def code_of(text):
    """The text without comments, string and character literals (their lines kept)."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\'', '""', text)


NOT_A_FUNCTION = re.compile(r"^(#|}|{|namespace\b|using\b|typedef\b|template\b|struct\b|class\b|enum\b|union\b|static_assert\b|"
                            r"extern\b|friend\b|public:|private:|protected:|case\b|default:|return\b)")


def statements(text):
    """(first line, statement) for each statement that starts in the first column: its text up to the
    first ';' or '{' outside parentheses, on one line."""
    lines = code_of(text).split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line or line[0] in " \t" or NOT_A_FUNCTION.match(line):
            i += 1
            continue
        start, depth, parts = i, 0, []
        while i < len(lines):
            for at, c in enumerate(lines[i]):
                depth += c == "("
                depth -= c == ")"
                if depth == 0 and c in ";{":
                    parts.append(lines[i][: at + 1])
                    yield start + 1, " ".join(parts)
                    break
            else:
                parts.append(lines[i])
                i += 1
                continue
            break
        i += 1


def parameter_types(params):
    """The types of a parameter list, their names and default values left out: "const char* key = 0,
    int n" gives ("const char*", "int")."""
    parts, depth, start = [], 0, 0
    for at, c in enumerate(params + ","):
        depth += c in "(<[{"
        depth -= c in ")>]}"
        if c == "," and depth == 0:
            parts.append(params[start:at])
            start = at + 1
    types = []
    for part in parts:
        part = re.sub(r"\s+", " ", part.split("=")[0]).strip()
        part = re.sub(r"\s*\[[^\]]*\]$", "", part)  # an array's extent
        part = re.sub(r"\b(struct|class|enum)\s+", "", part)  # an elaborated type: the type itself
        if not part or part == "void":
            continue
        # The parameter's name: its last word, after a type of its own (not the "int" of "unsigned int").
        if len(re.findall(r"[A-Za-z_]\w*", part)) > 1 and not re.fullmatch(r"(const\s+)?(unsigned|signed)\s+\w+", part):
            part = re.sub(r"\s*\b[A-Za-z_]\w*$", "", part)
        types.append(re.sub(r"\s*([*&])\s*", r"\1", part))
    return tuple(types)


def signature(statement):
    """(name, parameter types, ends with '{', static) of a function statement; None for any other."""
    match = re.match(r"^(.*?)\b([A-Za-z_]\w*)\s*\((.*)\)\s*(const\s*)?(noexcept\s*)?(override\s*)?([;{])$", statement)
    if not match or "=" in match.group(1) or match.group(2) in ("operator", "if", "for", "while", "switch"):
        return None
    before = match.group(1)
    if not before.strip() or before.rstrip().endswith("::"):
        return None
    if re.match(r"\s*\(\s*\*", match.group(3)):
        return None  # a function pointer variable: "type (*name)(...)"
    return match.group(2), parameter_types(match.group(3)), match.group(7) == "{", bool(re.match(r"\s*(static|inline\s+static)\b", before))


declared, defined = {}, {}
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    name = path.relative_to(src).as_posix()
    folder = name.split("/")[0] if "/" in name else "(root)"
    text = path.read_text(errors="replace")
    # The first-column lines inside an anonymous namespace are the file's own.
    hidden, own = set(), False
    for number, line in enumerate(text.split("\n"), 1):
        if re.match(r"^namespace\s*\{", line):
            own = True
        elif own and line.startswith("}"):
            own = False
        elif own:
            hidden.add(number)
    for number, statement in statements(text):
        found = signature(statement)
        if not found or number in hidden:
            continue
        function, types, body, static = found
        key = (function, types)
        if body and not static:
            defined.setdefault(key, {}).setdefault(folder, f"src/{name}:{number}")
        elif not body and path.suffix == ".h":
            declared.setdefault(key, {}).setdefault(folder, f"src/{name}:{number}")

for key in sorted(declared):
    homes = declared[key]
    if key in defined and not set(homes) & set(defined[key]):
        where = ", ".join(sorted(defined[key].values()))
        for folder, at in sorted(homes.items()):
            errors.append(f"{at} declares {key[0]}({', '.join(key[1])}), which {where} defines: a function is declared in the folder that defines it")


# ---- The editor's tests ------------------------------------------------------------------------------
def kit_header(name):
    """The test kit's header an include names (by its path under tests/), or None."""
    path = tests / name
    return path if path.suffix == ".h" and path.exists() else None


editor_tests = tests / "editor"
checked = 0
for path in sorted(editor_tests.rglob("*.cpp")) if editor_tests.is_dir() else []:
    folder = path.relative_to(editor_tests).parts[0]
    if folder not in rank or folder == "app":
        continue  # a folder of no layer stops configuration already; app/ tests the whole editor
    checked += 1
    # What the test reaches, itself and through the kit's headers: (folder, include, the file naming it).
    reached, seen, todo = [], set(), [path]
    while todo:
        at = todo.pop()
        for name in INCLUDE.findall(at.read_text(errors="replace")):
            there = editor_folder(name)
            if there:
                reached.append((there, name, at))
                continue
            header = kit_header(name)
            if header and header not in seen:
                seen.add(header)
                todo.append(header)
    whole = [(name, at) for there, name, at in reached if there in ("editor.h", "app")]
    test = path.relative_to(tests.parent).as_posix()
    if whole and folder in BUILT_ALONE:
        for name, at in whole:
            via = "" if at == path else f" through {at.relative_to(tests.parent).as_posix()}"
            errors.append(f"{test} builds the whole editor ({name}{via}): the tests of {folder}/ build its layer alone")
    if whole and folder not in BUILT_ALONE:
        continue
    for there, name, at in reached:
        if there not in ("editor.h", "app") and rank[there] > rank[folder]:
            via = "" if at == path else f" through {at.relative_to(tests.parent).as_posix()}"
            errors.append(f"{test} includes {name}{via}, a layer above {folder}/ (build the whole editor to reach it, or test it in {there}/)")

summary = (f"layers kept: {len(rank)} folders, {sum(len(v) for v in edges.values())} folder pairs, "
           f"{len(declared)} declarations, {checked} test files")
print("\n".join(errors) if errors else summary)
sys.exit(1 if errors else 0)
