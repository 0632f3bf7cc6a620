"""Benchmarks of the messages store under Wine, each against its floor measured in the same run:

  messages  200 callers at once, each leaving a message of 1 KB: acknowledgements per
            second from Vesk.exe against a bare thread-per-connection taker of messages
            that stores nothing (bench/wine/bare_message_win.cpp); goal at least 0.8x
  greeting  start to the first greeting with a 200 MB messages store against an empty
            one (the store is counted off the main thread); goal at most 1.2x

Run from the source tree after `make native win`:
    python3 bench/bench_messages.py [messages] [greeting]
It uses the end-to-end bench's Wine prefix and display (tests/e2e/vesk_bench.py).
VESK_BENCH_STORE_MB sets the big store (default 200). Loopback only; every program it
starts is ended by its own id."""

import os
import selectors
import socket
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import vesk_bench as vb  # noqa: E402
from wine_figures import build_floor, end, start  # noqa: E402

CALLERS = 200
ROUNDS = 3
STARTS = 5
STORE_MB = int(os.environ.get("VESK_BENCH_STORE_MB", "200"))
BODY = b"\r\n".join([b"a message line of the benchmark " + b"m" * 40] * 14)
RECEIVED = b"Veskd: message received OK.\r\n"


def connect_all(port, count):
    sel = selectors.DefaultSelector()
    for k in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_READ, {"got": b"", "step": 0, "k": k})
    return sel


def arrivals(sel, deadline):
    """(socket, state, line) for every line a caller receives; line None when it closed."""
    while sel.get_map() and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=0.5):
            try:
                piece = key.fileobj.recv(4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                piece = b""
            key.data["got"] += piece
            while b"\n" in key.data["got"]:
                line, _, key.data["got"] = key.data["got"].partition(b"\n")
                yield key.fileobj, key.data, line + b"\n"
            if not piece:
                yield key.fileobj, key.data, None


def leave_all(port, count, limit=120.0):
    """`count` callers connect at once and each leaves one message. Returns (seconds,
    acknowledged)."""
    began = time.monotonic()
    sel = connect_all(port, count)
    acknowledged = 0
    for s, state, line in arrivals(sel, began + limit):
        if s.fileno() == -1:
            continue  # closed already; its buffered lines are of no interest
        replies = {0: b"Veskc 0002 8002 b%d\r\n" % state["k"], 1: BODY + b"\r\n.\r\n"}
        try:
            if line is not None and state["step"] in replies:
                s.sendall(replies[state["step"]])
                state["step"] += 1
                continue
        except OSError:
            pass
        acknowledged += line == RECEIVED
        sel.unregister(s)
        s.close()
    seconds = time.monotonic() - began
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    return seconds, acknowledged


def ini_in(folder, **extra):
    os.makedirs(folder, exist_ok=True)
    ini = os.path.join(folder, "Vesk.ini")
    values = {"MesgFil": vb.z_path(os.path.join(folder, "Vesk.vem")),
              "LogsFil": vb.z_path(os.path.join(folder, "Vesk.log")),
              "NoteFil": vb.z_path(os.path.join(folder, "Vesk.vep")),
              "AddrFil": vb.z_path(os.path.join(folder, "Vesk.vea")),
              "ReadIntro": "3", "ServerRing": "0", "ServerFlash": "0",
              "MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0"}
    values.update(extra)
    vb.write_ini(ini, values)
    return ini


def first_greeting(port, proc, timeout=60.0):
    """Seconds until the program at `port` greets (polled), or None."""
    began = time.monotonic()
    while time.monotonic() - began < timeout and proc.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(5)
                if s.recv(64).startswith(b"Veskd"):
                    return time.monotonic() - began
        except OSError:
            time.sleep(0.01)
    return None


def messages(env, tmp):
    bare = build_floor("bare_message_win.cpp", "bare_message.exe", libs=["-lws2_32"])
    floor_port, vesk_port = vb.free_port(), vb.free_port()
    ini = ini_in(os.path.join(tmp, "messages"), MesgMax="1024")
    floor = start(env, [bare, str(floor_port)], os.path.join(tmp, "floor.log"))
    vesk = start(env, [vb.vesk_exe(), "/p%d" % vesk_port, "/i", vb.z_path(ini)], os.path.join(tmp, "vesk.log"))
    try:
        if first_greeting(floor_port, floor) is None or first_greeting(vesk_port, vesk) is None:
            print("messages: a program did not come up")
            return 1
        runs = {"floor": [], "vesk": []}  # (messages per second, missed) of each round
        for _ in range(ROUNDS):
            for name, port in (("floor", floor_port), ("vesk", vesk_port)):
                seconds, acknowledged = leave_all(port, CALLERS)
                runs[name].append((acknowledged / seconds, CALLERS - acknowledged))
        best = {name: max(rate for rate, _ in r) for name, r in runs.items()}
        missed = {name: sum(m for _, m in r) for name, r in runs.items()}
        ratio = best["vesk"] / best["floor"]
        print("messages acknowledged per second, %d callers at once, best of %d rounds:" % (CALLERS, ROUNDS))
        print("  bare thread-per-connection taker %.0f/s (missed %d)" % (best["floor"], missed["floor"]))
        print("  Vesk.exe                         %.0f/s (missed %d)" % (best["vesk"], missed["vesk"]))
        print("  Vesk/floor = %.2fx (goal >= 0.8x)" % ratio)
        return 0 if missed["vesk"] == 0 else 1
    finally:
        end(floor)
        end(vesk)


def big_store(path, megabytes):
    body = b"\r\n".join([b"an older message " + b"o" * 60] * 52)
    with open(path, "wb") as f:
        written, n = 0, 0
        while written < megabytes * 1024 * 1024:
            entry = (b"|- Message        ---------------| 24/05/01 12:00:00 127.0.0.1       old%d@host\r\n" % n +
                     body + b"\r\n\r\n")
            f.write(entry)
            written += len(entry)
            n += 1


def greeting(env, tmp):
    empty = ini_in(os.path.join(tmp, "empty"))
    big_folder = os.path.join(tmp, "big")
    big = ini_in(big_folder, MesgMax=str(STORE_MB * 2))
    big_store(os.path.join(big_folder, "Vesk.vem"), STORE_MB)
    times = {"empty": [], "big": []}
    for run in range(STARTS + 1):
        for name, ini in (("empty", empty), ("big", big)):
            port = vb.free_port()
            proc = start(env, [vb.vesk_exe(), "/p%d" % port, "/i", vb.z_path(ini)],
                         os.path.join(tmp, "%s.log" % name))
            try:
                seconds = first_greeting(port, proc)
            finally:
                end(proc)
            if seconds is None:
                print("greeting: the copy with the %s store did not greet" % name)
                return 1
            if run > 0:  # the first start of each warms the caches
                times[name].append(seconds)
    e, b = statistics.median(times["empty"]), statistics.median(times["big"])
    print("start to the first greeting, median of %d after one warm-up:" % STARTS)
    print("  empty store        %.3f s" % e)
    print("  %d MB store       %.3f s" % (STORE_MB, b))
    print("  big/empty = %.2fx (goal <= 1.2x)" % (b / e))
    return 0


FIGURES = {"messages": messages, "greeting": greeting}


def main():
    chosen = [name for name in FIGURES if name in sys.argv[1:]] or list(FIGURES)
    env = vb.wine_env(vb.setup_session()["display"])
    folder = os.path.join(vb.state_dir(), "tmp", "bench-messages-%d" % os.getpid())
    os.makedirs(folder, exist_ok=True)
    return max(FIGURES[name](env, folder) for name in chosen)


if __name__ == "__main__":
    sys.exit(main())
