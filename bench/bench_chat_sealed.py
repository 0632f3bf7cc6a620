#!/usr/bin/env python3
"""Chat at privacy level 4 against level 0 under Wine, and the time of one
level-4 key exchange between two copies against a loopback round trip plus
the exchange's public-key work under the same Wine. Prints the figures and
the ratios. Not a test: it never fails on a number.

    VESK_WIN_DIR=build/win VESK_BUILD_DIR=build/native python3 bench/bench_chat_sealed.py [KiB]

Throughput: a Python peer (tests/e2e/sealed_peer.py, the wire format written
out) calls a copy, asks for level 4 when it measures that level, and sends a
text (KiB, default 2048) in pieces of 16 KiB as a paste would go; the time
runs from the first byte until the copy has taken it all, so it
is the copy's receiving work (socket, records, Telnet filter, pane) that is
compared (the end is the copy's answer to a Telnet "are you there" sent last); the best of a few runs per level, taken in turns. Key exchange: one
copy asks another for level 4 twenty times (Resynch between), a relay between
them stamps the pieces; the time runs from the request to the first sealed
record.
"""

import os
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import sealed_peer  # noqa: E402
import vesk_bench as vb  # noqa: E402
from vesk_bench import poll  # noqa: E402

IDS = vb.IDS
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0"}
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))
EXCHANGES = 20


def open_chat(bench, b_port):
    drv = bench.driver
    a = bench.start("a", settings=QUIET)
    main = a.main_window()
    drv.click(main, IDS["IDC_MAIN_TALK"])
    dialog = drv.find(caption="Open New Connection", has_control=IDS["TALK_STATUS"], visible=True, timeout=30)
    drv.set_text(dialog, IDS["TALK_TO"], "127.0.0.1:%d" % b_port)
    drv.set_text(dialog, IDS["TALK_TEXT"], "")
    drv.click(dialog, IDS["BTN_CHAT"])
    ring = drv.find(cls="#32770", has_control=IDS["IDC_CALLER"], visible=True, timeout=30)
    drv.click(ring, IDS["ANSWER_CHAT"])
    a_chat = drv.find(prefix=">>> ", cls="#32770", has_control=IDS["IDC_CHAT_REMOTE"], visible=True, timeout=30)
    b_chat = drv.find(prefix="<<< ", cls="#32770", has_control=IDS["IDC_CHAT_REMOTE"], visible=True, timeout=30)
    return a_chat, b_chat


def status(drv, window):
    return drv.text(window, IDS["IDC_CHAT_STATUS"])


def call(port):
    """Calls the copy as a chat and returns the socket once it is ready."""
    sock = socket.create_connection(("127.0.0.1", port))
    sock.settimeout(60)
    lines = b""
    while not lines.endswith(b"\n"):
        lines += sock.recv(1)
    call_line = b"Veskc 0002 c001 bench\r\n"
    sock.sendall(call_line)
    return sock, sealed_peer.lines_digest(lines, call_line)


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        piece = sock.recv(n - len(data))
        assert piece, "the copy hung up"
        data += piece
    return data


def seal_with(sock, lines):
    """Runs the level-4 exchange as the requester: the sending direction."""
    me = sealed_peer.Requester(4)
    sock.sendall(b"\xff\xfb\x84" + me.offer)
    assert read_exactly(sock, 3) == b"\xff\xfd\x84"
    sock.sendall(me.finish(read_exactly(sock, sealed_peer.ANSWER), lines=lines))
    assert read_exactly(sock, sealed_peer.VERDICT)[0] == 1
    out = sealed_peer.Direction(me.keys["offerer key"], me.keys["offerer iv"])
    sock.sendall(out.seal(b" \x08"))
    return out


def receive_time(bench, level, kib, tag):
    drv = bench.driver
    b = bench.start("r%s" % tag, settings=QUIET)
    b.main_window()
    holder = {}
    caller = threading.Thread(target=lambda: holder.update(call=call(b.port)))
    caller.start()
    ring = drv.find(cls="#32770", has_control=IDS["IDC_CALLER"], visible=True, timeout=30)
    drv.click(ring, IDS["ANSWER_CHAT"])
    caller.join(timeout=60)
    sock, lines = holder["call"]
    drv.find(prefix="<<< ", cls="#32770", has_control=IDS["IDC_CHAT_REMOTE"], visible=True, timeout=30)
    sock.settimeout(10)
    buffered = b""
    while b"Ready to chat now" not in buffered:
        buffered += sock.recv(4096)
    out = seal_with(sock, lines) if level == 4 else None
    line = ("the quick brown fox jumps over the lazy dog %s 0123456789\r\n" % tag).encode()
    text = line * (kib * 1024 // len(line)) + ("END-%s" % tag).encode()
    start = time.monotonic()
    for at in range(0, len(text), 16384):
        piece = text[at:at + 16384]
        sock.sendall(out.seal(piece) if out else piece)
    # Telnet's "are you there" last: the copy answers it once it has taken
    # everything before it (and put it into the pane).
    sock.sendall(out.seal(b"\xff\xf6") if out else b"\xff\xf6")
    sock.settimeout(600)
    assert sock.recv(100), "no answer from the copy"
    elapsed = time.monotonic() - start
    sock.close()
    bench.end_all()
    return elapsed


def to_level(drv, a_chat, b_chat, level):
    drv.command(a_chat, IDS["CMD_LEVEL4"] if level == 4 else IDS["CMD_RESYNCH"])
    want = "Level 4 \xb7 code" if level == 4 else "No Encryption"
    poll(lambda: status(drv, a_chat).startswith(want) and status(drv, b_chat).startswith(want), 60,
         "level %d on both sides" % level)


def exchange_times(drv, relay, a_chat, b_chat):
    times = []
    for _ in range(EXCHANGES):
        with relay.lock:
            seen = len(relay.pieces)
        to_level(drv, a_chat, b_chat, 4)
        with relay.lock:
            pieces = relay.pieces[seen:]
        start = next(t for t, from_a, head in pieces if from_a and head == b"\xff\xfb\x84")
        # A's pieces after the request: the finish, then its first record.
        after = [t for t, from_a, head in pieces if from_a and t > start]
        times.append((after[1] - start) * 1000)
        to_level(drv, a_chat, b_chat, 0)
    return times


def probe_figures(bench):
    exe = os.path.join(vb.stage_dir(), "crypto-probe.exe")
    out = subprocess.run(["wine", exe, "bench"], env=vb.wine_env(bench.display), capture_output=True, text=True,
                         timeout=300).stdout
    return {k: float(v) for k, v in (line.split("\t") for line in out.splitlines() if "\t" in line)}


def main():
    kib = int(sys.argv[1]) if len(sys.argv) > 1 else 2048
    bench = vb.Bench("bench_chat_sealed")
    try:
        plain, sealed = [], []
        for run in range(REPEAT):
            for level, into in ((0, plain), (4, sealed)):
                into.append(receive_time(bench, level, kib, "L%d-%d" % (level, run)))
        best0, best4 = min(plain), min(sealed)
        size = kib * 1024
        print("chat throughput into a copy, %d KiB, best of %d (KB/s = 10^3 bytes per second)" % (kib, REPEAT))
        print("  level 0 %8.1f KB/s   level 4 %8.1f KB/s   level4/level0 %.2f (goal >= 0.8)"
              % (size / best0 / 1e3, size / best4 / 1e3, best0 / best4))
        sys.stdout.flush()

        b = bench.start("b", settings=QUIET)
        b.main_window()
        relay = sealed_peer.Relay(b.port)
        a_chat, b_chat = open_chat(bench, relay.port)
        drv = bench.driver

        times = exchange_times(drv, relay, a_chat, b_chat)
        figures = probe_figures(bench)
        exchange = statistics.median(times)
        floor = figures["round_trip_ms"] + figures["rsa_wrap_unwrap_ms"]
        print("key exchange, median of %d: %.1f ms from the request to the first sealed record" %
              (len(times), exchange))
        print("  one loopback round trip %.2f ms + RSA-OAEP wrap and unwrap %.2f ms = %.2f ms; exchange/that %.1f"
              " (goal <= 2; CNG here agrees no ECDH secret)" % (figures["round_trip_ms"],
                                                                figures["rsa_wrap_unwrap_ms"], floor,
                                                                exchange / floor))
        print("  the RSA-2048 key of the exchange, %.1f ms (median of 20), is made ahead on a thread of its own"
              " (when the chat window opens, and after each use), so it is in none of these"
              % figures["rsa_keygen_ms"])
        relay.stop()
    finally:
        bench.finish()


if __name__ == "__main__":
    main()
