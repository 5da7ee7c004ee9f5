#!/usr/bin/env python3
"""Fails when a file or a build target climbs the layers of cmake/layers.txt.

A file may include files of its own layer and of the layers below it, never of
one above; a target of the build may link, and a build file may name, only
targets and files of its own layer and below. An area with an order of its own
(cmake/<area>_layers.txt, e.g. ui/'s feature folders) is checked the same way
inside: a folder reaches its own files and those of folders on lower lines,
never a folder above it nor a peer on its own line. Tests and benchmarks sit
above everything and are not checked.

What counts as an include: #include, #include_next and #import with "..." or
<...> (also written %:include, with comments inside, or split over lines by a
backslash), a header unit's import, and a path relative to the including
file. Every C and C++ source and header suffix is read, and so is any other
file an include reaches. In the build files: every word that names a target
defined above, and every path (${CMAKE_SOURCE_DIR}/..., ../...) into an area
above.
Usage: scripts/check_layers.py [root]
"""
import collections
import os
import re
import sys

# Sources and headers, by suffix (.C and .H are C++ too, so case counts).
SOURCE_SUFFIXES = (
    ".h", ".hh", ".hpp", ".hxx", ".h++", ".H", ".inl", ".ipp", ".tpp", ".tcc", ".txx", ".inc", ".def",
    ".c", ".cc", ".cpp", ".cxx", ".c++", ".C", ".ixx", ".cppm", ".ccm", ".cxxm", ".c++m", ".mpp", ".ii", ".i",
)
NOT_CHECKED = {"tests", "bench"}


def read_order(path):
    """The lines of an order file, bottom first, each a list of names."""
    order = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                order.append(line.split())
    return order


def read_layers(root):
    return read_order(os.path.join(root, "cmake", "layers.txt"))


class Layers:
    """Where a path of the tree sits: its area's level and, in an area with an
    order of its own, its folder's level there."""

    def __init__(self, root):
        self.root = root
        self.level = {area: level for level, areas in enumerate(read_layers(root)) for area in areas}
        self.inner = {}
        for area in self.level:
            path = os.path.join(root, "cmake", f"{area}_layers.txt")
            if os.path.isfile(path):
                order = read_order(path)
                self.inner[area] = {folder: level for level, folders in enumerate(order) for folder in folders}

    def place(self, rel):
        """(area, folder) of a path relative to the root; folder is None for a
        file directly in the area or in an area without an order of its own.
        None for a path outside every area (the root's build files, cmake/)."""
        parts = rel.split("/")
        area = parts[0]
        if area in NOT_CHECKED:
            return (area, None)
        if area not in self.level:
            return None
        folder = None
        if area in self.inner and len(parts) > 1:
            if len(parts) > 2 or os.path.isdir(os.path.join(self.root, rel)):
                folder = parts[1]
        return (area, folder)

    def climb(self, source, target):
        """Why `source` may not reach `target` (two places), or None."""
        if target is None or source is None or source == target:
            return None
        (area, folder), (other, other_folder) = source, target
        if other in NOT_CHECKED:
            return f"{other} is above every layer"
        if area != other:
            if self.level[other] > self.level[area]:
                return f"{other} is above {area}"
            return None
        if other_folder is None:
            return None
        if folder is None:
            return f"{area}/{other_folder} is above the files directly in {area}/"
        inner = self.inner[area]
        if other_folder not in inner:
            return f"{area}/{other_folder} is in no line of cmake/{area}_layers.txt"
        if folder not in inner:
            return None  # reported once for the folder itself
        if inner[other_folder] > inner[folder]:
            return f"{area}/{other_folder} is above {area}/{folder}"
        if inner[other_folder] == inner[folder]:
            return f"{area}/{other_folder} and {area}/{folder} are peers (one line of cmake/{area}_layers.txt)"
        return None


# ---------------------------------------------------------------------------
# Includes

# String, character and raw string literals and comments, so that a comment
# inside a directive is skipped and a directive inside a literal or a comment
# is not taken for one.
C_TOKEN = re.compile(
    r'(?:u8|[uUL])?R"(?P<delim>[^()\\\s"]{0,16})\((?:.|\n)*?\)(?P=delim)"'
    r'|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*(?:.|\n)*?\*/')
DIRECTIVE = re.compile(
    r'^[ \t]*(?:#|%:)[ \t]*(?:include|include_next|import)\b[ \t]*(?:"([^"\n]*)"|<([^>\n]*)>|([^\n]*))'
    r'|^[ \t]*(?:export[ \t]+)?import[ \t]*(?:"([^"\n]*)"|<([^>\n]*)>)[ \t]*;', re.M)


def splice(text):
    """Joins lines split by a backslash, keeping each line's number: a joined
    line is followed by as many empty lines as it took in."""
    if "\\" not in text:
        return text
    lines = re.split(r"\r?\n", text)
    out = []
    pending, taken = "", 0
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1]
            taken += 1
            continue
        out.append(pending + line)
        out.extend([""] * taken)
        pending, taken = "", 0
    if pending:
        out.append(pending)
        out.extend([""] * (taken - 1))
    return "\n".join(out)


def strip_literals(text):
    """Comments become one space (or their newlines) and raw string literals
    an empty literal (and their newlines), so nothing inside either is read;
    ordinary literals stay, matched only so that a comment opener inside one
    opens nothing."""
    def blank(match):
        token = match.group(0)
        if token.startswith("//"):
            return ""
        newlines = token.count("\n")
        if token.startswith("/*"):
            return "\n" * newlines if newlines else " "
        if match.group("delim") is not None:
            return '""' + "\n" * newlines
        return token  # an ordinary literal cannot hold a line of its own
    if "/*" not in text and 'R"' not in text:
        return text  # a line comment hides no directive once lines are joined
    return C_TOKEN.sub(blank, text)


def includes(text):
    """(line, written, quoted) of every include of a file's text; `written`
    is None for an include through a macro."""
    text = strip_literals(splice(text.replace("\r\n", "\n")))
    found = []
    for match in DIRECTIVE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        quoted, angled, other, unit_quoted, unit_angled = match.groups()
        if quoted is not None or unit_quoted is not None:
            found.append((line, quoted if quoted is not None else unit_quoted, True))
        elif angled is not None or unit_angled is not None:
            found.append((line, angled if angled is not None else unit_angled, False))
        elif other is not None and other.strip():
            found.append((line, None, False))
    return found


def resolve(root, rel, written, quoted):
    """The path relative to the root that an include reaches, or None when it
    leaves the tree. A quoted include looks beside the including file first
    (as the compiler does); every include looks in the root, the one include
    folder of the project's own headers."""
    if os.path.isabs(written):
        path = os.path.normpath(written)
        inside = os.path.relpath(path, root)
        return None if inside.startswith("..") else inside.replace(os.sep, "/")
    here = os.path.dirname(rel)
    beside = os.path.normpath(os.path.join(here, written))
    if quoted and (written.startswith(("./", "../")) or os.path.isfile(os.path.join(root, beside))):
        path = beside
    else:
        path = os.path.normpath(written)
    if path.startswith("..") or os.path.isabs(path):
        return None
    return path.replace(os.sep, "/")


def source_files(root, layers):
    for top in sorted(os.listdir(root)):
        if top not in layers.level or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def include_violations(root, layers):
    found = []
    queue = collections.deque(source_files(root, layers))
    seen = set(queue)
    while queue:
        rel = queue.popleft()
        source = layers.place(rel)
        if source is None or source[0] in NOT_CHECKED:
            continue
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        for line, written, quoted in includes(text):
            if written is None:
                found.append(f"{rel}:{line}: includes through a macro, which cannot be checked; write the path")
                continue
            target = resolve(root, rel, written, quoted)
            if target is None:
                continue
            why = layers.climb(source, layers.place(target))
            if why:
                found.append(f"{rel}:{line}: includes {written} ({why})")
            # A file an include reaches is read too, whatever its suffix.
            if target not in seen and os.path.isfile(os.path.join(root, target)):
                seen.add(target)
                queue.append(target)
    return found


# ---------------------------------------------------------------------------
# The build

CMAKE_COMMENT = re.compile(r'#\[(?P<eq>=*)\[(?:.|\n)*?\](?P=eq)\]|"(?:\\.|[^"\\])*"|#[^\n]*')
CMAKE_WORD = re.compile(r"[A-Za-z0-9_.+\-]+")
DEFINERS = {"add_library", "add_executable", "add_custom_target"}
FUNCTION = re.compile(r"^[ \t]*(?:function|macro)\s*\(\s*([A-Za-z0-9_]+)\s+([A-Za-z0-9_]+)(?:.|\n)*?^[ \t]*end(?:function|macro)\b",
                      re.M | re.I)
ROOT_PATH = re.compile(r"\$\{(?:CMAKE_SOURCE_DIR|PROJECT_SOURCE_DIR|talvoro_SOURCE_DIR)\}/([^\s\")${}]+)")
HERE_PATH = re.compile(r"\$\{(?:CMAKE_CURRENT_SOURCE_DIR|CMAKE_CURRENT_LIST_DIR)\}/([^\s\")${}]+)|(?<![\w/$}])(\.\./[^\s\")${}]*)")


def strip_cmake_comments(text):
    def blank(match):
        token = match.group(0)
        return token if token.startswith('"') else "\n" * token.count("\n")
    return CMAKE_COMMENT.sub(blank, text)


def cmake_files(root):
    """Every build file of the tree but the tests' and benchmarks', with its
    text free of comments."""
    files = {}
    for folder, dirs, names in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        dirs.sort()
        for name in sorted(names):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                rel = os.path.normpath(os.path.join(rel_folder, name)).replace(os.sep, "/")
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    files[rel] = strip_cmake_comments(f.read())
    return files


def definers(files):
    """The commands that define a target named by their first argument: the
    built-in ones and every function of ours that hands its first parameter
    to one of them."""
    known = set(DEFINERS)
    bodies = [(m.group(1).lower(), m.group(2), m.group(0)) for text in files.values() for m in FUNCTION.finditer(text)]
    grew = True
    while grew:
        grew = False
        for name, param, body in bodies:
            if name in known:
                continue
            calls = r"\b(" + "|".join(map(re.escape, known)) + r")\s*\(\s*\$\{" + re.escape(param) + r"\}"
            if re.search(calls, body, re.I):
                known.add(name)
                grew = True
    return known


def link_violations(root, layers):
    files = cmake_files(root)
    made = re.compile(r"\b(" + "|".join(map(re.escape, sorted(definers(files)))) + r")\s*\(\s*([A-Za-z0-9_.+\-]+)", re.I)
    defined = {}
    for rel, text in files.items():
        for match in made.finditer(text):
            name = match.group(2)
            line = text.count("\n", 0, match.start()) + 1
            defined.setdefault(name, (rel, line))
    found = []
    for rel, text in files.items():
        source = layers.place(rel)
        if source is None or source[0] in NOT_CHECKED:
            continue
        for match in CMAKE_WORD.finditer(text):
            word = match.group(0)
            if word not in defined or "/" in text[max(match.start() - 1, 0):match.end() + 1]:
                continue  # not a target, or a segment of a path (checked below)
            where, where_line = defined[word]
            why = layers.climb(source, layers.place(where))
            if why:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{rel}:{line}: names target {word} of {where}:{where_line} ({why})")
        here = os.path.dirname(rel)
        paths = [(m, os.path.normpath(m.group(1))) for m in ROOT_PATH.finditer(text)]
        paths += [(m, os.path.normpath(os.path.join(here, m.group(1) or m.group(2)))) for m in HERE_PATH.finditer(text)]
        for match, path in paths:
            if path.startswith(".."):
                continue
            why = layers.climb(source, layers.place(path.replace(os.sep, "/")))
            if why:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{rel}:{line}: names the path {match.group(0)} ({why})")
    return found


# ---------------------------------------------------------------------------

def unplaced_folders(root, layers):
    """Folders of an ordered area that no line of its order names."""
    found = []
    for area, inner in sorted(layers.inner.items()):
        base = os.path.join(root, area)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if os.path.isdir(os.path.join(base, name)) and name not in inner:
                found.append(f"{area}/{name}/: in no line of cmake/{area}_layers.txt (place it in the order)")
    return found


def violations(root):
    layers = Layers(root)
    return unplaced_folders(root, layers) + include_violations(root, layers) + link_violations(root, layers)


def run_check(violations_of, summary):
    """A check's command line: the tree it names (this checkout when it names
    none), each violation on a line, then `summary` with their count in
    place of {}; the exit code, 1 when there was any."""
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = violations_of(os.path.abspath(root))
    for line in found:
        print(line)
    if found:
        print(summary.format(len(found)))
        return 1
    return 0


def main():
    return run_check(violations,
                     "check_layers: {} climb(s) of the layers (see cmake/layers.txt and scripts/check_layers.py)")


if __name__ == "__main__":
    sys.exit(main())
