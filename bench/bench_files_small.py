#!/usr/bin/env python3
"""Many small files: 3,000 files of 1 KB from one folder between two copies of Vesk under
Wine, against a bare blocking Winsock loop with one request and one answer per file under
the same Wine; and the time to list that folder. The copies talk through a loopback relay
that notes when each of the receiver's lines passed, so the times are the wire's own.
Prints the times and the ratios. Not a test: it never fails on a number.

    VESK_WIN_DIR=build/win VESK_BUILD_DIR=build/native python3 bench/bench_files_small.py [count]

BENCH_DETAIL=1 also prints where the time of one exchange goes.

Goals: vesk's copy pass at least half as fast as the bare loop; the list under 1 s.
"""

import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vesk_bench as vb  # noqa: E402
from vesk_bench import poll  # noqa: E402
from xfer_relay import XferRelay  # noqa: E402
import bench_files_common as common  # noqa: E402

SIZE = 1024
REPEAT = int(os.environ.get("BENCH_REPEAT", "2"))


def make_folder(folder, count):
    os.makedirs(folder)
    for i in range(1, count + 1):
        with open(os.path.join(folder, "f%04d" % i), "wb") as f:
            f.write(bytes([i % 251]) * SIZE)


def bare_loop(bench, exe, src, work, count):
    dst = os.path.join(work, "bare-in")
    os.makedirs(dst)
    env = vb.wine_env(bench.display)
    port = vb.free_port()
    recv = subprocess.Popen(["wine", exe, "recvmany", str(port), vb.z_path(dst), str(count), str(SIZE)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    assert recv.stdout.readline().strip() == "listening"
    send = subprocess.Popen(["wine", exe, "sendmany", str(port), vb.z_path(src), str(SIZE)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = recv.stdout.readline().split()
    recv.wait(timeout=60)
    send.wait(timeout=60)
    assert recv.returncode == 0 and len(os.listdir(dst)) == count, (recv.returncode, out)
    common.remove_tree(dst)
    return int(out[0]) / 1000.0


def print_detail(relay):
    """Where the time of one exchange goes (BENCH_DETAIL=1): medians over the files."""
    acks = relay.times_of(b"Veskf: file received OK.")
    asks = relay.times_of(b"Veskf: send file ")
    served = relay.requests
    asked = relay.times_of(b"Veskf: send list now")[0]
    acked = relay.times_of(b"Veskf: list received OK.")[0]
    pieces = [t for t, _ in relay.sender_times if asked < t < acked]
    print("list: request->first piece %.3f s, first->last %.3f s (%d pieces), last->ack %.3f s" %
          (pieces[0] - asked, pieces[-1] - pieces[0], len(pieces), acked - pieces[-1]))
    print("file: request->first byte %.2f ms, first->last %.2f ms, last->ack %.2f ms, ack->next request %.2f ms" %
          (statistics.median((r[2] - t) * 1000 for r, t in zip(served, asks)),
           statistics.median((r[3] - r[2]) * 1000 for r in served),
           statistics.median((a - r[3]) * 1000 for r, a in zip(served, acks)),
           statistics.median((n - a) * 1000 for a, n in zip(acks, asks[1:]))))


def two_copies(bench, src, work, count, run):
    """A drops the folder, B lists it and copies it; the relay's clock gives the times."""
    folder = os.path.join(work, "in%d" % run)
    a, b = common.pair(bench, "s%d" % run, folder)
    relay = XferRelay(b.port)
    try:
        window = common.offer(bench, a, relay.port, src)
        drv = bench.driver
        drv.click(window, common.RECV_LIST)
        poll(lambda: drv.ok("enabled", window, common.RECV_COPY).strip() == "1", 120, "the list")
        drv.click(window, common.RECV_COPY)
        poll(lambda: len(relay.times_of(b"Veskf: file received OK.")) >= count, 1200, "every file copied",
             interval=0.5)
        listing = relay.times_of(b"Veskf: list received OK.")[0] - relay.times_of(b"Veskf: send list now")[0]
        copying = relay.times_of(b"Veskf: file received OK.")[-1] - relay.times_of(b"Veskf: send file ")[0]
        if os.environ.get("BENCH_DETAIL"):
            print_detail(relay)
        stored = sum(len(names) for _, _, names in os.walk(folder))
        assert stored == count, stored
        common.dismiss_unexpected(bench, ())
        return listing, copying
    finally:
        relay.close()
        bench.end_all()
        common.remove_tree(folder)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    bench = vb.Bench("bench_files_small")
    try:
        work = common.deep_work_folder(bench)
        src = os.path.join(work, "small")
        make_folder(src, count)
        exe = common.loop_exe(work)
        vesk_runs, bare_runs = [], []
        for run in range(REPEAT):
            vesk_runs.append(two_copies(bench, src, work, count, run))
            bare_runs.append(bare_loop(bench, exe, src, work, count))
        listing = min(v[0] for v in vesk_runs)
        copying = min(v[1] for v in vesk_runs)
        bare = min(bare_runs)
        print("%d files of %d bytes, best of %d runs" % (count, SIZE, REPEAT))
        print("  list of the folder      %8.3f s   (goal under 1 s)" % listing)
        print("  copy pass, vesk         %8.3f s   %6.2f ms per file" % (copying, copying * 1000 / count))
        print("  copy pass, bare loop    %8.3f s   %6.2f ms per file" % (bare, bare * 1000 / count))
        print("  bare/vesk               %8.2f     (goal at least 0.5)" % (bare / copying))
        sys.stdout.flush()
    finally:
        bench.finish()


if __name__ == "__main__":
    main()
