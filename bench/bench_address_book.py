#!/usr/bin/env python3
"""Opening the address-book editor and saving the book with 1,000, 10,000 and
100,000 entries, in the real program under Wine. The cost per entry should stay
flat as the book grows: reading, the duplicate check, sorting and writing have no
quadratic step. A one-entry book gives the fixed cost (driver, dialog) that is
taken off before dividing.

    VESK_WIN_DIR=$PWD/build/win VESK_BUILD_DIR=$PWD/build/native \\
        python3 bench/bench_address_book.py
"""

import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import vesk_bench as vb  # noqa: E402
from vesk_bench import poll  # noqa: E402

SIZES = (1000, 10000, 100000)
ROUNDS = 3
MAIN_TALK, TALK_BOOK_BUTTON, ENTRIES = 2031, 5244, 5235
CB_GETCOUNT = 0x0146


def book_lines(count, seed):
    """`count` distinct entries in no order, plus about 5% case duplicates."""
    rng = random.Random(seed)
    lines = ["user%d@pc%d.example:%d+\"Name %d\"<m%d@mail.example>" % (i, rng.randrange(1000), 2000 + i % 50, i, i)
             for i in range(count)]
    lines += [lines[rng.randrange(count)].upper() for _ in range(count // 20)]
    rng.shuffle(lines)
    return lines


class Run:
    def __init__(self):
        self.bench = vb.Bench("bench_address_book")
        self.drv = self.bench.driver

    def open_and_save(self, copy, talk, book, lines):
        with open(book, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        start = time.monotonic()
        self.drv.click(talk, TALK_BOOK_BUTTON)
        editor = self.drv.find(prefix="Edit Vesk Address Book", visible=True, timeout=600)
        opened = time.monotonic() - start
        combo = next(c["handle"] for c in self.drv.children(editor) if c["id"] == ENTRIES)
        count = self.drv.send(combo, CB_GETCOUNT)
        start = time.monotonic()
        self.drv.click(editor, 1)
        if not self.drv.gone(editor, 600):
            raise AssertionError("the editor did not close")
        saved = time.monotonic() - start
        with open(book, "rb") as f:
            written = f.read().count(b"\r\n")
        if written != count:
            raise AssertionError("%d entries shown, %d written" % (count, written))
        return opened, saved, count

    def main(self):
        copy = self.bench.start("bench", settings={"ServerRing": "0"})
        book = os.path.join(self.bench.tmp, "bench", "Vesk.vea")
        main = copy.main_window()
        self.drv.click(main, MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", visible=True, timeout=30)
        base = [self.open_and_save(copy, talk, book, ["pc1"]) for _ in range(ROUNDS)]
        base_open = min(b[0] for b in base)
        base_save = min(b[1] for b in base)
        print("fixed cost (one entry): open %.3f s, save %.3f s" % (base_open, base_save))
        print("%8s %8s %10s %10s %14s %14s" % ("entries", "kept", "open s", "save s", "open us/entry",
                                                "save us/entry"))
        per_entry = {}
        for size in SIZES:
            lines = book_lines(size, size)
            runs = [self.open_and_save(copy, talk, book, lines) for _ in range(ROUNDS)]
            opened = min(r[0] for r in runs)
            saved = min(r[1] for r in runs)
            kept = runs[0][2]
            o = max(opened - base_open, 0) / len(lines) * 1e6
            s = max(saved - base_save, 0) / kept * 1e6
            per_entry[size] = (o, s)
            print("%8d %8d %10.3f %10.3f %14.2f %14.2f" % (len(lines), kept, opened, saved, o, s))
        small, large = per_entry[SIZES[0]], per_entry[SIZES[-1]]
        print("per-entry ratio %d/%d entries: open %.2f, save %.2f (1.0 is flat)" %
              (SIZES[-1], SIZES[0], large[0] / small[0] if small[0] else float("nan"),
               large[1] / small[1] if small[1] else float("nan")))

    def finish(self):
        self.bench.finish()


if __name__ == "__main__":
    run = Run()
    try:
        run.main()
    finally:
        run.finish()
