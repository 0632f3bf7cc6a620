#!/usr/bin/env python3
"""One big file between two copies of Vesk under Wine, FileBufSize 32767, through a
loopback relay that notes when the receiver's lines passed:

  - two copies that both resume (64-bit lists, a digest line after the file, the
    receiver hashing what it writes) against the same two copies with the resume bit
    taken out of the receiver's greeting by the relay (today's lines, no digest);
  - a transfer cut at 50% and placed again with the sender's "Send again" (the
    receiver asks from what it kept) against the whole transfer.

Times run from the file request to the receiver's acknowledgement; each kind runs
BENCH_RUNS times (2) in turns and the best is kept. Prints the times and the ratios. Not a test: it never fails on a number.

    VESK_WIN_DIR=build/win VESK_BUILD_DIR=build/native python3 bench/bench_files_resume.py [MiB]

Goals: resuming/plain throughput at least 0.9; resumed half / whole at most 0.55.
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vesk_bench as vb  # noqa: E402
from xfer_relay import XferRelay  # noqa: E402
import bench_files_common as common  # noqa: E402

SEND_STATUS = 5046
SEND_START = 5050
SETTINGS = {"FileBufSize": "32767", "FileAutoClose": "0"}
BROKEN = ("NOT copied", "error", "Error")
RUNS = int(os.environ.get("BENCH_RUNS", "2"))


def make_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    block = random.Random(5).randbytes(1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def one_pass(bench, window, relay, acks_before, expected=()):
    """Copy Files on `window`; waits for one more acknowledgement (or, with `expected`
    reports, for the finished guide); returns the time of the last request to it."""
    drv = bench.driver
    common.poll_watching(bench, lambda: drv.ok("enabled", window, common.RECV_COPY).strip() == "1", 60,
                         "Copy Files enabled")
    drv.click(window, common.RECV_COPY)
    if expected:
        # The cut run: press the reports it brings, until the guide says it finished.
        def step():
            for handle, text in common.reports(bench):
                if any(e in text for e in expected):
                    bench.driver.run("click", handle, common.REPORT_OH)
            common.dismiss_unexpected(bench, expected)
            return "finished copying" in drv.text(window, common.RECV_GUIDE)

        vb.poll(step, 1800, "the cut copy pass finished", interval=0.5)
        return None
    common.poll_watching(bench, lambda: len(relay.times_of(b"Veskf: file received OK.")) > acks_before, 1800,
                         "the file acknowledged")
    return relay.times_of(b"Veskf: file received OK.")[-1] - relay.times_of(b"Veskf: send file ")[-1]


def list_in(bench, window):
    drv = bench.driver
    common.poll_watching(bench, lambda: drv.ok("enabled", window, common.RECV_LIST).strip() == "1", 30,
                         "List Files enabled")
    drv.click(window, common.RECV_LIST)


def whole(bench, work, src, name, hide_resume):
    folder = os.path.join(work, "in-" + name)
    a, b = common.pair(bench, name, folder, SETTINGS)
    relay = XferRelay(b.port, hide_resume=hide_resume)
    try:
        window = common.offer(bench, a, relay.port, src)
        list_in(bench, window)
        return one_pass(bench, window, relay, 0)
    finally:
        relay.close()
        bench.end_all()
        common.remove_tree(folder)


def cut_and_resume(bench, work, src, size, name):
    folder = os.path.join(work, "in-" + name)
    a, b = common.pair(bench, name, folder, SETTINGS)
    relay = XferRelay(b.port)
    drv = bench.driver
    try:
        window = common.offer(bench, a, relay.port, src)
        sender = drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)
        list_in(bench, window)
        relay.cut_file(b"1", size // 2)
        one_pass(bench, window, relay, 0, expected=BROKEN)
        drv.close(window)
        drv.gone(window, 30)
        vb.poll(lambda: drv.text(sender, SEND_START) == "Send &again", 60, "Send again offered")
        drv.click(sender, SEND_START)
        window = drv.find(prefix="!!! ", has_control=common.RECV_TREE, visible=True, timeout=60)
        list_in(bench, window)
        took = one_pass(bench, window, relay, 0)
        served = relay.data_after(b"1")
        return took, served
    finally:
        relay.close()
        bench.end_all()
        common.remove_tree(folder)


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    size = mib << 20
    bench = vb.Bench("bench_files_resume")
    try:
        work = common.deep_work_folder(bench)
        src = os.path.join(work, "src", "big.bin")
        make_file(src, size)
        # Each kind a few times in turns, the best kept: the machine's other work only
        # ever slows a run down.
        resuming = plain = resumed = None
        # Every run stores into a folder of its own (what an earlier one stored would be
        # complete here already), with a short name: the deep working folder leaves
        # FileDir room for a few letters only.
        for run in range(RUNS):
            took = whole(bench, work, src, "r%d" % run, False)
            resuming = took if resuming is None else min(resuming, took)
            took = whole(bench, work, src, "p%d" % run, True)
            plain = took if plain is None else min(plain, took)
            took, served = cut_and_resume(bench, work, src, size, "c%d" % run)
            resumed = took if resumed is None else min(resumed, took)
        print("one file of %d MiB, FileBufSize 32767, best of %d runs" % (mib, RUNS))
        print("  whole, both resume (digest)   %8.3f s  %7.1f MiB/s" % (resuming, mib / resuming))
        print("  whole, no resume bit          %8.3f s  %7.1f MiB/s" % (plain, mib / plain))
        print("  resuming/plain throughput     %8.2fx    (goal at least 0.9x)" % (plain / resuming))
        print("  rest after a cut at 50%%       %8.3f s  (%d of %d bytes sent again)" % (resumed, served[-1], size))
        print("  resumed/whole time            %8.2fx    (goal at most 0.55x)" % (resumed / resuming))
        sys.stdout.flush()
    finally:
        bench.finish()


if __name__ == "__main__":
    main()
