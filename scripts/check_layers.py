#!/usr/bin/env python3
"""Checks the shape of the product tree; prints every breach and fails on any.

- Includes run one way: a folder includes only folders on a lower floor
  (docs/architecture.md draws the floors).
- Only platform/ and the window files (*_win.cpp, *_win.h, .rc) include the
  system's window, socket or POSIX headers or test _WIN32.
- No two product sources share a file name.
"""
import os
import re
import sys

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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print("%d problem(s) with the tree's shape" % len(problems))
        return 1
    print("tree shape ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
