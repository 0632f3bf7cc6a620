#!/usr/bin/env python3
"""Checks the shape of the product tree; prints every breach and fails on any.

- Includes run one way: a folder includes only folders on a lower floor
  (docs/architecture.md draws the floors).
- Only platform/ and the window files (*_win.cpp, *_win.h, .rc) include the
  system's window, socket or POSIX headers or test _WIN32.
- No two product sources share a file name.
- No id name of the *_ids.h headers has two values: the test bench reads
  them all into one table.
- A dialog's ids header (the *_ids.h that defines its IDD_ name) sits in the
  folder of the files that name that IDD_: its resource script and its window
  code.
Before looking at the tree it checks itself on a small planted tree.
"""
import ast
import glob
import os
import re
import sys
import tempfile

FLOORS = {
    "platform": 0,
    "core": 1,
    "log": 2,
    "notes": 3,
    "calls": 4,
    "filexfer": 5, "web": 5, "dyndns": 5, "mail": 5,
    "chat": 6,
    "ui": 7,
    "app": 8,
}
# The installer shares no code with the program: it includes only itself.
SEPARATE = {"installer"}
SYSTEM_HEADERS = re.compile(
    r'#\s*include\s*<(windows\.h|winsock2?\.h|ws2tcpip\.h|unistd\.h|sys/socket\.h|pthread\.h|netinet/[a-z_]+\.h|arpa/inet\.h)>')
PLATFORM_TEST = re.compile(r'#\s*if.*\b(_WIN32|__MINGW32__)\b')
OUR_INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/[^"]+"')


def is_window_file(name):
    return name.endswith(("_win.cpp", "_win.h", ".rc"))


def check(root):
    problems = check_files(root)
    problems += check_ids(root)
    return problems


def check_files(root):
    problems = []
    seen = {}
    for folder in sorted(set(FLOORS) | SEPARATE):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".cpp", ".h", ".rc")):
                continue
            where = "%s/%s" % (folder, name)
            if name.endswith((".cpp", ".h")):
                if name in seen:
                    problems.append("%s: same file name as %s" % (where, seen[name]))
                seen[name] = where
            with open(os.path.join(path, name), encoding="latin-1") as f:
                for number, line in enumerate(f, 1):
                    problems += check_line(folder, name, where, number, line)
    return problems


def check_line(folder, name, where, number, line):
    found = []
    m = OUR_INCLUDE.match(line.strip())
    if m and m.group(1) != folder:
        other = m.group(1)
        if folder in SEPARATE or other in SEPARATE:
            found.append("%s:%d: %s shares no code with %s" % (where, number, folder, other))
        elif other in FLOORS and FLOORS[other] >= FLOORS[folder]:
            found.append("%s:%d: %s may not include %s (same or higher floor)" % (where, number, folder, other))
    if folder != "platform" and folder not in SEPARATE and not is_window_file(name):
        if SYSTEM_HEADERS.search(line) or PLATFORM_TEST.search(line):
            found.append("%s:%d: system header or platform test outside platform/ and window files" % (where, number))
    return found


DEFINE = re.compile(r"^\s*#\s*define\s+([A-Z][A-Z0-9_]*)\s+(.*?)\s*(//.*)?$")
NUMBER = re.compile(r"\b(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*\b")
NAME = re.compile(r"\b[A-Za-z_][A-Za-z0-9_]*\b")
ARITHMETIC = (ast.Expression, ast.BinOp, ast.UnaryOp, ast.Constant, ast.Add, ast.Sub, ast.Mult, ast.FloorDiv,
              ast.BitOr, ast.BitAnd, ast.LShift, ast.RShift, ast.USub, ast.UAdd, ast.Invert)


def product_folders():
    return sorted(set(FLOORS) | SEPARATE)


def ids_definitions(root):
    """Every #define of the ids headers: name -> [(header, expression)]."""
    found = {}
    for folder in product_folders():
        for header in sorted(glob.glob(os.path.join(root, folder, "*_ids.h"))):
            where = "%s/%s" % (folder, os.path.basename(header))
            with open(header, encoding="latin-1") as f:
                for line in f:
                    m = DEFINE.match(line)
                    if m:
                        found.setdefault(m.group(1), []).append((where, m.group(2)))
    return found


def id_value(expression, definitions, seen=()):
    """The number an expression stands for (numbers, other ids, + - * / | & << >> ~
    and parentheses), or None when it is no such expression."""
    def name_value(m):
        name = m.group(0)
        if name not in definitions or name in seen:
            raise ValueError(name)
        value = id_value(definitions[name][0][1], definitions, seen + (name,))
        if value is None:
            raise ValueError(name)
        return "(%d)" % value

    try:
        text = NUMBER.sub(lambda m: str(int(m.group(1), 0)), expression)
        text = NAME.sub(name_value, text).replace("/", "//")
        tree = ast.parse(text, mode="eval")
    except (ValueError, SyntaxError):
        return None
    if not all(isinstance(node, ARITHMETIC) for node in ast.walk(tree)):
        return None
    return eval(compile(tree, "<id>", "eval"))


def named_in(root, word):
    """The product files whose text names `word`."""
    pattern = re.compile(r"\b%s\b" % re.escape(word))
    for folder in product_folders():
        for path in sorted(glob.glob(os.path.join(root, folder, "*"))):
            if path.endswith((".cpp", ".h", ".rc")) and not path.endswith("_ids.h"):
                with open(path, encoding="latin-1") as f:
                    if pattern.search(f.read()):
                        yield folder, "%s/%s" % (folder, os.path.basename(path))


def check_ids(root):
    problems = []
    definitions = ids_definitions(root)
    for name, places in sorted(definitions.items()):
        values = {}
        for where, expression in places:
            values.setdefault(id_value(expression, definitions), []).append(where)
        if len(values) > 1:
            problems.append("%s has two values: %s" % (name, "; ".join(
                "%s in %s" % (value, ", ".join(wheres)) for value, wheres in sorted(values.items(), key=str))))
        if name.startswith("IDD_"):
            home = places[0][0].split("/")[0]
            for folder, where in named_in(root, name):
                if folder != home:
                    problems.append("%s names %s, whose ids header %s is not in %s/" % (where, name, places[0][0], folder))
    return problems


# The planted tree of the self-test and what the checks must say of it.
PLANTED = {
    "core/core_ids.h": "#define IDC_BASE 5000\n#define IDC_SAME 5001  // one value\n#define IDC_TWICE 7\n",
    "ui/main_ids.h": "#define IDC_SAME (IDC_BASE + 1)\n#define IDC_TWICE 0x8\n#define IDD_MAIN 100\n",
    "ui/main_win.cpp": "int d = IDD_MAIN;\n",
    "calls/place_win.cpp": "int d = IDD_MAIN;\n",
}
PLANTED_PROBLEMS = [
    "IDC_TWICE has two values: 7 in core/core_ids.h; 8 in ui/main_ids.h",
    "calls/place_win.cpp names IDD_MAIN, whose ids header ui/main_ids.h is not in calls/",
]


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for name, text in PLANTED.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        found = check_ids(root)
    return [] if found == PLANTED_PROBLEMS else ["self-test: the planted tree gave %r" % found]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = self_test() + check(root)
    for p in problems:
        print(p)
    if problems:
        print("%d problem(s) with the tree's shape" % len(problems))
        return 1
    print("tree shape ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
