#!/usr/bin/env python3
"""An encrypted file call against a plain one: one 256 MiB file between two copies
of Vesk under Wine at FileBufSize 32767, through a relay of this script in both
cases. For the plain runs the relay takes the sealed bit (0x4000) out of the
receiver's greeting, so the sender speaks today's lines; otherwise it passes every
byte as it comes. Prints both rates (the receiver's own rate line) and the ratio.
Not a test: it never fails on a number.

    VESK_WIN_DIR=build/win VESK_BUILD_DIR=build/native python3 bench/bench_files_sealed.py [MiB]

The kinds are measured in turns (BENCH_REPEAT times, 3 by default) and the best of
each is kept: the machine's other work only ever slows a run down.
"""

import os
import re
import select
import shutil
import socket
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vesk_bench as vb  # noqa: E402
from vesk_bench import poll  # noqa: E402
import bench_files_common as common  # noqa: E402
from bench_files import done, make_file  # noqa: E402

RECV_RATE = 5057
RECV_PEER = 5036
BLOCK = 32767
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))
SEALED = 0x4000


class Relay:
    """One connection from the sender to the receiver; `plain` takes the sealed
    bit out of the greeting."""

    def __init__(self, target_port, plain):
        self.target_port, self.plain = target_port, plain
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.listener.settimeout(120)
        a, _ = self.listener.accept()
        b = socket.create_connection(("127.0.0.1", self.target_port))
        greeting = b""
        while not greeting.endswith(b"\n"):
            greeting += b.recv(1)
        if self.plain:
            m = re.match(rb"(Veskd \S+ )([0-9a-f]+)( .*)", greeting, re.S)
            greeting = m.group(1) + b"%04x" % (int(m.group(2), 16) & ~SEALED) + m.group(3)
        a.sendall(greeting)
        try:
            while True:
                ready, _, _ = select.select([a, b], [], [], 600)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(1 << 20)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        finally:
            a.close()
            b.close()
            self.listener.close()


def one_run(bench, src, size, folder, plain, n):
    drv = bench.driver
    a, b = common.pair(bench, str(n), folder, {"FileBufSize": str(BLOCK), "AutoList": "1"})
    relay = Relay(b.port, plain)
    window = common.offer(bench, a, relay.port, src)
    sealed = drv.text(window, RECV_PEER).endswith(", encrypted (no code compared)")
    assert sealed != plain, "the call is %s" % ("encrypted" if sealed else "plain")
    poll(lambda: drv.ok("enabled", window, common.RECV_COPY).strip() == "1", 60, "the list")
    drv.click(window, common.RECV_COPY)
    poll(lambda: done(folder, size), 900, "the copy to finish")
    poll(lambda: "finished copying" in drv.text(window, common.RECV_GUIDE), 60, "the window to say so")
    rate = int(drv.text(window, RECV_RATE).split()[0])
    shutil.rmtree(folder)
    bench.end_all()
    return rate


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    size = mib << 20
    bench = vb.Bench("bench_files_sealed")
    try:
        work = os.path.join(bench.tmp, "work")
        os.makedirs(work)
        src = os.path.join(work, "payload.bin")
        make_file(src, mib)
        plain, sealed = [], []
        for i in range(REPEAT):
            plain.append(one_run(bench, src, size, os.path.join(work, "plain"), True, 2 * i))
            sealed.append(one_run(bench, src, size, os.path.join(work, "sealed"), False, 2 * i + 1))
        best_plain, best_sealed = max(plain), max(sealed)
        print("%d MiB at FileBufSize %d, through the relay, best of %d; MB/s (10^6 bytes per second)" %
              (mib, BLOCK, REPEAT))
        print("plain     %10.1f   runs %s" % (best_plain / 1e6, " ".join("%.1f" % (r / 1e6) for r in plain)))
        print("encrypted %10.1f   runs %s" % (best_sealed / 1e6, " ".join("%.1f" % (r / 1e6) for r in sealed)))
        print("encrypted/plain %.2f (goal: at least 0.7)" % (best_sealed / best_plain))
    finally:
        bench.finish()


if __name__ == "__main__":
    main()
