"""Benchmarks of the real exe under Wine, each against its floor measured in the same run:

  greetings  200 callers at once, greetings per second: Vesk.exe against a bare
             thread-per-connection greeter (bench/wine/bare_greeter_win.cpp);
             then 1,000 callers at once against Vesk.exe, every one counted
  startup    start to the main window: Vesk.exe against a program that only
             opens a window (bench/wine/minimal_window_win.cpp), once in the
             bench's prefix with its virtual desktop and once in a plain prefix
             (bench-wine/plainprefix, no virtual desktop) on a private display

Run from the source tree after `make native win`:
    python3 bench/wine_figures.py [greetings] [startup]
It uses the end-to-end bench's Wine prefix and display (tests/e2e/vesk_bench.py); the
start-up figure also runs in a prefix of its own on an Xvfb it starts and ends by its
pid. Every figure is printed as a ratio against its floor. Loopback only; every program it starts
is ended by its own id."""

import os
import selectors
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import installer_prefix  # noqa: E402
import vesk_bench as vb  # noqa: E402

CALLERS = 200
FLOOD = 1000
ROUNDS = 3
STARTUP_RUNS = 7
CALL_LINE = b"Veskc 0002 8000 bench\r\n"


def floors_dir():
    d = os.path.join(vb.build_dir(), "bench-wine")
    os.makedirs(d, exist_ok=True)
    return d


def build_floor(source, exe, gui=False, libs=()):
    out = os.path.join(floors_dir(), exe)
    src = os.path.join(HERE, "wine", source)
    if not os.path.exists(out) or os.path.getmtime(out) < os.path.getmtime(src):
        args = ["i686-w64-mingw32-g++-posix", "-O2", "-static", src, "-o", out] + list(libs)
        if gui:
            args.insert(1, "-mwindows")
        subprocess.run(args, check=True)
    return out


def call_all(port, count, limit=60.0):
    """`count` callers connect at once, each reads its greeting, sends a call line and
    hangs up. Returns (seconds, greeted)."""
    sel = selectors.DefaultSelector()
    began = time.monotonic()
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_READ, bytearray())
    greeted, open_ = 0, count
    deadline = began + limit
    while open_ and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=0.5):
            s, got = key.fileobj, key.data
            try:
                piece = s.recv(256)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                piece = b""
            got += piece
            if b"\n" in got or not piece:
                if got.startswith(b"Veskd 0002 "):
                    greeted += 1
                    try:
                        s.send(CALL_LINE)
                    except OSError:
                        pass
                sel.unregister(s)
                s.close()
                open_ -= 1
    seconds = time.monotonic() - began
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    return seconds, greeted


def wait_listening(port, proc, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(5)
                if s.recv(64).startswith(b"Veskd"):
                    s.sendall(CALL_LINE)
                    return True
        except OSError:
            time.sleep(0.05)
    return False


def start(env, args, log):
    out = open(log, "ab")
    p = subprocess.Popen(["wine"] + args, env=env, cwd=vb.stage_dir(), stdin=subprocess.DEVNULL,
                         stdout=out, stderr=out, start_new_session=True)
    out.close()
    return p


def end(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait(timeout=30)


def greetings(env, tmp):
    bare = build_floor("bare_greeter_win.cpp", "bare_greeter.exe", libs=["-lws2_32"])
    floor_port, vesk_port = vb.free_port(), vb.free_port()
    ini = os.path.join(tmp, "Vesk.ini")
    vb.write_ini(ini, {"MesgFil": vb.z_path(os.path.join(tmp, "Vesk.vem")),
                       "LogsFil": vb.z_path(os.path.join(tmp, "Vesk.log")),
                       "NoteFil": vb.z_path(os.path.join(tmp, "Vesk.vep")),
                       "AddrFil": vb.z_path(os.path.join(tmp, "Vesk.vea")),
                       "ReadIntro": "3", "ServerRing": "0", "ServerFlash": "0"})
    floor = start(env, [bare, str(floor_port)], os.path.join(tmp, "floor.log"))
    vesk = start(env, [vb.vesk_exe(), "/p%d" % vesk_port, "/i", vb.z_path(ini)], os.path.join(tmp, "vesk.log"))
    try:
        if not wait_listening(floor_port, floor) or not wait_listening(vesk_port, vesk):
            print("greetings: a greeter did not come up")
            return 1
        best = {"floor": 0.0, "vesk": 0.0}
        missed = {"floor": 0, "vesk": 0}
        for _ in range(ROUNDS):
            for name, port in (("floor", floor_port), ("vesk", vesk_port)):
                seconds, greeted = call_all(port, CALLERS)
                best[name] = max(best[name], greeted / seconds)
                missed[name] += CALLERS - greeted
                time.sleep(0.5)  # the previous round's threads wind down (not a test: no poll needed)
        print("greetings per second, %d callers at once, best of %d rounds:" % (CALLERS, ROUNDS))
        print("  bare thread-per-connection greeter %.0f/s (missed %d)" % (best["floor"], missed["floor"]))
        print("  Vesk.exe                           %.0f/s (missed %d)" % (best["vesk"], missed["vesk"]))
        print("  Vesk/floor = %.2fx" % (best["vesk"] / best["floor"]))
        seconds, greeted = call_all(vesk_port, FLOOD, limit=120.0)
        print("  %d callers at once against Vesk.exe: %d greeted in %.1f s, %d missed"
              % (FLOOD, greeted, seconds, FLOOD - greeted))
        return 0
    finally:
        end(floor)
        end(vesk)


def startup_runs(env, watch, minimal, ini):
    """Alternates the floor and Vesk.exe, one warm-up each first; returns both lists of ms."""
    times = {"floor": [], "vesk": []}
    for run in range(STARTUP_RUNS + 1):
        port = vb.free_port()
        for name, prefix, cmd in (
                ("floor", "floor window", '"%s" floor window' % vb.z_path(minimal)),
                ("vesk", "Vesk:%d " % port, '"%s" /p%d /i "%s"' % (vb.z_path(vb.vesk_exe()), port, vb.z_path(ini)))):
            r = subprocess.run(["wine", watch, prefix, cmd, vb.z_path(vb.stage_dir())], env=env,
                               capture_output=True, text=True, timeout=120)
            try:
                ms = float(r.stdout.strip().splitlines()[-1])
            except (ValueError, IndexError):
                continue
            if run > 0 and ms >= 0:
                times[name].append(ms)
    return times


def median(values):
    return sorted(values)[len(values) // 2]


def report_startup(where, times):
    if not times["floor"] or not times["vesk"]:
        print("  %s: no figures" % where)
        return 1
    floor, vesk = median(times["floor"]), median(times["vesk"])
    print("  %-34s minimal window %4.0f ms, Vesk.exe %4.0f ms, Vesk/floor = %.2fx"
          % (where + ",", floor, vesk, vesk / floor))
    return 0


def plain_prefix_dir():
    return os.path.join(floors_dir(), "plainprefix")


def plain_env(display):
    env = vb.wine_env(display)
    env["WINEPREFIX"] = plain_prefix_dir()
    return env


def prepare_plain_prefix(env):
    """A prefix of its own without the virtual desktop, so windows go straight to the X
    display as on a user's machine; made once."""
    ready = os.path.join(plain_prefix_dir(), ".vesk-ready")
    with vb._locked("plain-prefix.lock"):
        if os.path.exists(ready):
            return
        log = os.path.join(vb.state_dir(), "plain-wineboot.log")
        if vb._run_logged(["wineboot", "-i"], env, log, 600) != 0:
            raise vb.BenchError("wineboot -i failed for the plain prefix, see %s" % log)
        vb._run_logged(["wineserver", "-w"], env, log, 120)
        with open(ready, "w") as f:
            f.write("ready\n")


def startup_plain(watch, minimal, ini):
    """The same runs under a plain prefix on a private display of its own."""
    xvfb, display = vb._start_xvfb()
    env = plain_env(display)
    try:
        prepare_plain_prefix(env)
        times = startup_runs(env, watch, minimal, ini)
        # The prefix's wine server leaves by itself once its last program has gone.
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        return times
    finally:
        installer_prefix.stop_display(xvfb)


def startup(env, tmp):
    watch = build_floor("startup_watch_win.cpp", "startup_watch.exe")
    minimal = build_floor("minimal_window_win.cpp", "minimal_window.exe", gui=True)
    ini = os.path.join(tmp, "Vesk.ini")
    vb.write_ini(ini, {"MesgFil": vb.z_path(os.path.join(tmp, "Vesk.vem")),
                       "LogsFil": vb.z_path(os.path.join(tmp, "Vesk.log")),
                       "NoteFil": vb.z_path(os.path.join(tmp, "Vesk.vep")),
                       "AddrFil": vb.z_path(os.path.join(tmp, "Vesk.vea")), "ReadIntro": "3"})
    desktop = startup_runs(env, watch, minimal, ini)
    plain = startup_plain(watch, minimal, ini)
    print("start-up to the first window, median of %d after one warm-up:" % STARTUP_RUNS)
    status = report_startup("bench prefix (virtual desktop)", desktop)
    status |= report_startup("plain prefix (no virtual desktop)", plain) if plain else 1
    return status


def main():
    which = sys.argv[1:] or ["greetings", "startup"]
    session = vb.setup_session()
    env = vb.wine_env(session["display"])
    tmp = os.path.join(vb.state_dir(), "tmp", "bench-%d" % os.getpid())
    os.makedirs(tmp, exist_ok=True)
    status = 0
    if "greetings" in which:
        status |= greetings(env, tmp)
    if "startup" in which:
        status |= startup(env, tmp)
    return status


if __name__ == "__main__":
    sys.exit(main())
