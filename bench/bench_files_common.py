"""What the file-transfer benchmarks share: two quiet copies, offering a path by a drop on
the open-connection dialog, the deep working folder they run from, the bare Winsock loop,
and reports that nobody expected (dismissed, and the run fails with their text)."""

import os
import shutil
import subprocess

import vesk_bench as vb
from vesk_bench import poll

HERE = os.path.dirname(os.path.abspath(__file__))
IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
RECV_LIST = 5044
RECV_COPY = 5054
RECV_GUIDE = 5043
RECV_TREE = 5040
REPORT_TEXT = 5022
REPORT_OH = vb.IDS["IDC_REPORT_OH"]
QUIET = {"FileRing": "0", "FileFlash": "0", "ServerRing": "0", "ServerFlash": "0", "ClientRing": "0",
         "ClientFlash": "0", "FileShowUser": "0"}


def deep_work_folder(bench):
    """A working folder some 200 characters deep below the build folder, made of real
    folders (no links): where a checkout that deep once met the long-path refusal."""
    parts = ["checkout-%02d-" % i + "d" * 26 for i in range(5)]
    work = os.path.join(vb.build_dir(), "bench-deep", *parts, bench.suite)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)


def loop_exe(work):
    exe = os.path.join(work, "files_loop.exe")
    subprocess.run(["i686-w64-mingw32-gcc-posix", "-O2", "-static", os.path.join(HERE, "bench_files_loop_win.c"),
                    "-lws2_32", "-o", exe], check=True)
    return exe


def pair(bench, name, folder, settings=None):
    """Sender A and receiver B; B stores into `folder`."""
    os.makedirs(folder, exist_ok=True)
    values = dict(QUIET, FileDir=vb.z_path(folder) + "\\", **(settings or {}))
    a = bench.start("a" + name, settings=values)
    b = bench.start("b" + name, settings=values)
    a.main_window()
    b.main_window()
    return a, b


def offer(bench, a, port, path):
    """A drops `path` on its open-connection dialog aimed at `port`: B's receive window."""
    drv = bench.driver
    drv.click(a.main_window(), IDC_MAIN_TALK)
    talk = drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
    drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % port)
    drv.set_text(talk, TALK_TEXT, "")
    drv.ok("drop", talk, TALK_TEXT, vb.z_path(path))
    window = drv.find(prefix="!!! ", has_control=RECV_TREE, visible=True, timeout=60)
    if window is None:
        dismiss_unexpected(bench, ())
        raise vb.BenchError("no receive window")
    return window


def reports(bench):
    """The report boxes on the display (a benchmark runs alone): [(handle, text)]."""
    found = []
    for w in bench.driver.windows():
        if w["visible"] and w["cls"] == "#32770":
            rc, text = bench.driver.run("gettext", w["handle"], REPORT_TEXT)
            if rc == 0:
                found.append((w["handle"], text.rstrip("\n")))
    return found


def dismiss_unexpected(bench, expected):
    """Presses every report whose text holds none of `expected`, then fails with their texts."""
    texts = []
    for handle, text in reports(bench):
        if any(e in text for e in expected):
            continue
        texts.append(text)
        bench.driver.run("click", handle, REPORT_OH)
    if texts:
        raise vb.BenchError("unexpected report(s): " + " | ".join(texts))


def poll_watching(bench, check, timeout, what, expected=(), every=5):
    """poll(), but every `every` tries a look for reports nobody expected."""
    tries = [0]

    def step():
        tries[0] += 1
        if tries[0] % every == 0:
            dismiss_unexpected(bench, expected)
        return check()

    return poll(step, timeout, what, interval=0.5)
