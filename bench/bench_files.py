#!/usr/bin/env python3
"""File-transfer throughput: one 256 MiB file between two copies of Vesk under Wine at
FileBufSize 1024, 4096 and 32767, against a bare blocking Winsock loop of the same shape
under the same Wine (the floor of this design) and socat natively (the machine's limit).
Prints the rates and the ratios. Not a test: it never fails on a number.

    VESK_WIN_DIR=build/win VESK_BUILD_DIR=build/native python3 bench/bench_files.py [MiB]

Each size is measured a few times in turns and the best of each kind is kept (the
machine's other work only ever slows a run down). Needs socat and the mingw compiler
(the bare loop is built from bench_files_loop_win.c on the fly).
"""

import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vesk_bench as vb  # noqa: E402
from vesk_bench import poll  # noqa: E402

IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
RECV_COPY = 5054
RECV_GUIDE = 5043
RECV_RATE = 5057
RECV_TREE = 5040
# BENCH_BLOCKS="1024,4096" measures only those sizes; BENCH_REPEAT the runs per size.
BLOCKS = tuple(int(b) for b in os.environ.get("BENCH_BLOCKS", "1024,4096,32767").split(","))
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))
QUIET = {"FileRing": "0", "FileFlash": "0", "ServerRing": "0", "ServerFlash": "0", "AutoList": "1"}


def make_file(path, mib):
    piece = random.Random(1).randbytes(1 << 20)
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(piece)


def loop_exe(work):
    exe = os.path.join(work, "files_loop.exe")
    subprocess.run(["i686-w64-mingw32-gcc-posix", "-O2", "-static", os.path.join(HERE, "bench_files_loop_win.c"),
                    "-lws2_32", "-o", exe], check=True)
    return exe


def bare_loop(bench, exe, src, dst, size, block):
    """The floor: both ends under the same Wine, plain blocking calls."""
    env = vb.wine_env(bench.display)
    port = vb.free_port()
    recv = subprocess.Popen(["wine", exe, "recv", str(port), vb.z_path(dst), str(size), str(block)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    assert recv.stdout.readline().strip() == "listening"
    send = subprocess.run(["wine", exe, "send", str(port), vb.z_path(src), str(block)], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    out = recv.stdout.readline().split()
    recv.wait(timeout=60)
    assert send.returncode == 0 and recv.returncode == 0 and os.path.getsize(dst) == size
    os.remove(dst)
    return size * 1000 / max(int(out[0]), 1)


def socat(src, dst, size, block):
    port = vb.free_port()
    recv = subprocess.Popen(["socat", "-b", str(block), "-u", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
                             "CREATE:%s" % dst])
    poll(lambda: _listening(port), 10, "socat listening")
    start = time.monotonic()
    subprocess.run(["socat", "-b", str(block), "-u", "OPEN:%s" % src, "TCP:127.0.0.1:%d" % port], check=True)
    recv.wait(timeout=120)
    elapsed = time.monotonic() - start
    assert os.path.getsize(dst) == size
    os.remove(dst)
    return size / elapsed


def _listening(port):
    with open("/proc/net/tcp") as f:
        return any(line.split()[1].endswith(":%04X" % port) and line.split()[3] == "0A" for line in f)


def growing(folder):
    """Bytes in the temporary file of the copy under way."""
    for d, _, names in os.walk(folder):
        for n in names:
            if n.lower().endswith(".tmp"):
                try:
                    return os.path.getsize(os.path.join(d, n))
                except OSError:
                    return 0
    return 0


def done(folder, size):
    for d, _, names in os.walk(folder):
        for n in names:
            if not n.lower().endswith(".tmp") and os.path.getsize(os.path.join(d, n)) == size:
                return True
    return False


def two_copies(bench, src, size, block, folder):
    """A drops the file on its open-connection dialog, B copies it; B's own rate line."""
    drv = bench.driver
    settings = dict(QUIET, FileBufSize=str(block), FileDir=vb.z_path(folder) + "\\")
    a = bench.start("a%d" % block, settings=settings)
    b = bench.start("b%d" % block, settings=settings)
    drv.click(a.main_window(), IDC_MAIN_TALK)
    b.main_window()
    talk = drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
    drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % b.port)
    drv.set_text(talk, TALK_TEXT, "")
    drv.ok("drop", talk, TALK_TEXT, vb.z_path(src))
    window = drv.find(prefix="!!! ", has_control=RECV_TREE, visible=True, timeout=60)
    poll(lambda: drv.ok("enabled", window, RECV_COPY).strip() == "1", 60, "the list")
    drv.click(window, RECV_COPY)
    # The copy is watched through the file system: every look at the window starts a
    # Wine process of its own, which would slow the copy down. The window is asked for
    # its rate line twice on the way, which also shows that it answers while it works.
    rates, answers = [], []
    for share in (3, 3 * 2):
        poll(lambda: growing(folder) * 9 >= size * share or done(folder, size), 600, "the copy going on")
        t = time.monotonic()
        rates.append(drv.text(window, RECV_RATE))
        answers.append(time.monotonic() - t)
    poll(lambda: done(folder, size), 600, "the copy to finish")
    poll(lambda: "finished copying" in drv.text(window, RECV_GUIDE), 60, "the window to say so")
    rate = int(drv.text(window, RECV_RATE).split()[0])
    stored = [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names]
    assert len(stored) == 1 and os.path.getsize(stored[0]) == size, stored
    shutil.rmtree(folder)
    bench.end_all()
    return rate, len(set(rates)), max(answers)


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    size = mib << 20
    bench = vb.Bench("bench_files")
    try:
        work = os.path.join(bench.tmp, "work")
        os.makedirs(work)
        src = os.path.join(work, "payload.bin")
        make_file(src, mib)
        exe = loop_exe(work)
        print("%d MiB per run; rates in MB/s (10^6 bytes per second)" % mib)
        print("%-8s %10s %10s %10s %10s %10s  %s" % ("block", "vesk", "bare", "socat", "vesk/bare", "vesk/socat",
                                                       "window asked twice during the copy"))
        for block in BLOCKS:
            # The best of a few runs each, taken in turns: the machine's other work only
            # ever slows a run down, and it comes and goes.
            runs, bares, natives = [], [], []
            for _ in range(REPEAT):
                runs.append(two_copies(bench, src, size, block, os.path.join(work, "in%d" % block)))
                bares.append(bare_loop(bench, exe, src, os.path.join(work, "bare.bin"), size, block))
                natives.append(socat(src, os.path.join(work, "socat.bin"), size, block))
            vesk, updates, slowest = max(runs)
            bare, native = max(bares), max(natives)
            print("%-8d %10.1f %10.1f %10.1f %10.2f %10.2f  %d different rate lines, slowest answer %.2f s" %
                  (block, vesk / 1e6, bare / 1e6, native / 1e6, vesk / bare, vesk / native, updates, slowest))
            sys.stdout.flush()
    finally:
        bench.finish()


if __name__ == "__main__":
    main()
