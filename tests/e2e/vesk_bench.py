"""The end-to-end bench: real copies of Vesk under Wine, driven like a person would.

One Xvfb display and one Wine prefix serve every suite of a run. The CTest fixture
test e2e_setup starts the display and prepares the prefix (`vesk_bench.py setup`);
e2e_cleanup ends them (`vesk_bench.py cleanup`). A suite run on its own
(`python3 tests/e2e/test_x.py`) starts and ends a private session itself.

A suite subclasses `VeskCase`; see tests/e2e/README.md. Standard library only.
"""

import atexit
import contextlib
import fcntl
import glob
import json
import os
import re
import shutil
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

DEFAULT_PORT = 54637


class BenchError(Exception):
    """The bench itself cannot run (missing build, wine, display)."""


# ---- paths ------------------------------------------------------------------------

def _here():
    return os.path.dirname(os.path.abspath(__file__))


def source_dir():
    return os.environ.get("VESK_SOURCE_DIR") or os.path.normpath(os.path.join(_here(), "..", ".."))


def load_ids():
    """Every control, command and dialog id of the program's *_ids.h headers, by name,
    so that the suites use the names the code and the resource scripts use."""
    ids = {}
    pattern = re.compile(r"^#define\s+([A-Z][A-Z0-9_]*)\s+([0-9]+|[A-Z][A-Z0-9_]*)\b")
    for header in sorted(glob.glob(os.path.join(source_dir(), "*", "*_ids.h"))):
        with open(header, encoding="latin-1") as f:
            for line in f:
                m = pattern.match(line)
                if m:
                    value = m.group(2)
                    ids[m.group(1)] = int(value) if value.isdigit() else ids.get(value, value)
    return ids



IDS = load_ids()

def build_dir():
    d = os.environ.get("VESK_BUILD_DIR")
    if d:
        return d
    return os.path.join(source_dir(), "build", "native")


def state_dir():
    return os.environ.get("VESK_E2E_STATE") or os.path.join(build_dir(), "e2e")


def win_dir():
    """The Windows build folder: VESK_WIN_DIR when set (CTest always sets it), else build/win."""
    d = os.environ.get("VESK_WIN_DIR")
    if d is not None:
        return d
    return os.path.join(source_dir(), "build", "win")


def stage_dir():
    return os.path.join(win_dir(), "stage")


def vesk_exe():
    return os.path.join(stage_dir(), "Vesk.exe")


def drive_exe():
    return os.path.join(stage_dir(), "vesk-drive.exe")


def prefix_dir():
    return os.path.join(state_dir(), "wineprefix")


def shots_dir():
    return os.path.join(build_dir(), "e2e-shots")


def session_file():
    return os.path.join(state_dir(), "session.json")


def z_path(path):
    """A Linux path as Wine sees it (drive Z: is the Linux root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---- polling ------------------------------------------------------------------------

def poll(check, timeout, what, interval=0.1):
    """Calls check() until it returns something truthy; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = check()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s (last: %r)" % (timeout, what, last))
        time.sleep(interval)


# ---- the session: display and prefix ---------------------------------------------

def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def _cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def _require_tools():
    missing = [t for t in ("wine", "wineboot", "wineserver", "Xvfb", "xwd", "convert") if not shutil.which(t)]
    if missing:
        raise BenchError("missing tools: %s (run make setup)" % ", ".join(missing))
    if not win_dir():
        raise BenchError("no Windows build folder: configure the native build with -DVESK_WIN_DIR=<folder> "
                         "(make native does)")
    for path, what in ((vesk_exe(), "Vesk.exe"), (drive_exe(), "vesk-drive.exe")):
        if not os.path.isfile(path):
            raise BenchError("%s not found at %s: build the Windows programs (make win) and pass the folder "
                             "as VESK_WIN_DIR" % (what, path))


def wine_env(display=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = prefix_dir()
    env["WINEDEBUG"] = "-all"
    env["WINEARCH"] = "win32"
    # No downloads or install questions for .NET and the HTML engine.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=d"
    if display:
        env["DISPLAY"] = display
    return env


@contextlib.contextmanager
def _locked(name):
    os.makedirs(state_dir(), exist_ok=True)
    with open(os.path.join(state_dir(), name), "a+") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def _run_logged(args, env, log, timeout, cwd=None):
    with open(log, "ab") as out:
        return subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                              timeout=timeout).returncode


WINE_FONT_DIRS = ("/usr/share/wine/fonts", "/usr/lib/wine/fonts", "/opt/wine-stable/share/wine/fonts")


def _install_marlett():
    """Puts Wine's Marlett into the prefix: without it the caption buttons draw as "0 1 r"."""
    fonts = os.path.join(prefix_dir(), "drive_c", "windows", "Fonts")
    if os.path.exists(os.path.join(fonts, "marlett.ttf")):
        return
    for folder in WINE_FONT_DIRS:
        source = os.path.join(folder, "marlett.ttf")
        if os.path.isfile(source):
            os.makedirs(fonts, exist_ok=True)
            shutil.copy(source, fonts)
            return


def prepare_prefix(display):
    """Creates the Wine prefix once, with a virtual desktop so windows get frames and captions."""
    ready = os.path.join(prefix_dir(), ".vesk-ready")
    with _locked("prefix.lock"):
        if os.path.exists(ready):
            _install_marlett()
            return
        shutil.rmtree(prefix_dir(), ignore_errors=True)
        env = wine_env(display)
        log = os.path.join(state_dir(), "wineboot.log")
        if _run_logged(["wineboot", "-i"], env, log, 600) != 0:
            raise BenchError("wineboot -i failed, see %s" % log)
        for key, name, value in (("HKCU\\Software\\Wine\\Explorer", "Desktop", "Default"),
                                 ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", "1280x1024")):
            if _run_logged(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                           env, log, 120) != 0:
                raise BenchError("could not set the virtual desktop, see %s" % log)
        _run_logged(["wineserver", "-w"], env, log, 120)
        _install_marlett()
        with open(ready, "w") as f:
            f.write("ready\n")


def _spawn_detached(args, env, log, keep_fd=None):
    """Starts a long-lived helper in a session of its own, its output going to `log`;
    returns its pid. It is ended by that pid (cleanup_session)."""
    path = shutil.which(args[0])
    if not path:
        raise BenchError("%s not found" % args[0])
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644),
               (os.POSIX_SPAWN_DUP2, 1, 2)]
    if keep_fd is not None:
        os.set_inheritable(keep_fd, True)
    return os.posix_spawn(path, args, env, file_actions=actions, setsid=True)


def _reap(pid):
    with contextlib.suppress(ChildProcessError, OSError):
        os.waitpid(pid, os.WNOHANG)


def _start_xvfb():
    log = os.path.join(state_dir(), "xvfb.log")
    rfd, wfd = os.pipe()
    try:
        pid = _spawn_detached(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              dict(os.environ), log, keep_fd=wfd)
    finally:
        os.close(wfd)
    with os.fdopen(rfd) as r:
        # Xvfb writes the display number once it accepts clients.
        ready, _, _ = select.select([r], [], [], 60)
        number = r.readline().strip() if ready else ""
    if not number.isdigit():
        with contextlib.suppress(OSError):
            os.kill(pid, signal.SIGKILL)
        _reap(pid)
        raise BenchError("Xvfb did not start, see %s" % log)
    return pid, ":" + number


def _read_session():
    try:
        with open(session_file()) as f:
            s = json.load(f)
    except (OSError, ValueError):
        return None
    if not _pid_alive(s.get("xvfb_pid", 0)) or "Xvfb" not in _cmdline(s["xvfb_pid"]):
        return None
    return s


def setup_session():
    """Starts the display and the persistent wine server; prepares the prefix. Returns the session."""
    _require_tools()
    os.makedirs(state_dir(), exist_ok=True)
    with _locked("session.lock"):
        s = _read_session()
        if s:
            return s
        pid, display = _start_xvfb()
        s = {"xvfb_pid": pid, "display": display}
        with open(session_file(), "w") as f:
            json.dump(s, f)
    prepare_prefix(display)
    # A persistent wine server spares every suite its start-up; its output goes to a log,
    # never to a pipe of ours, so no test waits on it.
    pid = _spawn_detached(["wineserver", "-p"], wine_env(display), os.path.join(state_dir(), "wineserver.log"))
    # wineserver forks into the background itself; reap its first process when it ends.
    with contextlib.suppress(AssertionError):
        poll(lambda: (_reap(pid), not _pid_alive(pid))[1], 10, "wineserver to go to the background")
    # Bring up the desktop once (the driver lists the windows) so the first suite does not pay for it.
    drv = Driver(display)
    drv.run("list", timeout=120)
    return s


def cleanup_session():
    """Ends the wine server of our prefix and the display we started (by its recorded pid)."""
    s = None
    try:
        with open(session_file()) as f:
            s = json.load(f)
    except (OSError, ValueError):
        pass
    if os.path.isdir(prefix_dir()):
        subprocess.run(["wineserver", "-k"], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if s and _pid_alive(s.get("xvfb_pid", 0)) and "Xvfb" in _cmdline(s["xvfb_pid"]):
        os.kill(s["xvfb_pid"], signal.SIGTERM)
        try:
            poll(lambda: (_reap(s["xvfb_pid"]), not _pid_alive(s["xvfb_pid"]))[1], 10, "Xvfb to end")
        except AssertionError:
            os.kill(s["xvfb_pid"], signal.SIGKILL)
            _reap(s["xvfb_pid"])
    for f in (session_file(), os.path.join(state_dir(), "ports.used")):
        with contextlib.suppress(OSError):
            os.remove(f)


# ---- ports ------------------------------------------------------------------------

def free_port():
    """A loopback TCP port that is free now and not handed to another suite of this run."""
    with _locked("ports.lock"):
        used_file = os.path.join(state_dir(), "ports.used")
        try:
            with open(used_file) as f:
                used = {int(x) for x in f.read().split()}
        except OSError:
            used = set()
        for _ in range(200):
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            if port in used or port == DEFAULT_PORT:
                continue
            # The program listens on every address: the port must be free there too.
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                try:
                    s.bind(("0.0.0.0", port))
                except OSError:
                    continue
            with open(used_file, "a") as f:
                f.write("%d\n" % port)
            return port
    raise BenchError("no free port")


# ---- the window driver --------------------------------------------------------------

# ---- raw peers on loopback -----------------------------------------------------------

def peer_message(port, text, name="tester"):
    """Leaves one message on the copy at `port`, speaking the call protocol by hand
    (not through our own client code)."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        f = s.makefile("rb")
        greeting = f.readline()
        assert greeting.startswith(b"Veskd 0002 "), greeting
        s.sendall(b"Veskc 0002 2 " + name.encode("latin-1") + b"\r\n")
        ready = f.readline()
        assert b"send your message now" in ready, ready
        s.sendall(text.encode("latin-1") + b"\r\n.\r\n")
        done = f.readline()
        assert done == b"Veskd: message received OK.\r\n", done


def hold_call(port):
    """A connection that has read the greeting and says nothing: one active call."""
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    s.makefile("rb").readline()
    return s


class Driver:
    """Runs vesk-drive.exe under the bench's prefix; see driver/vesk_drive_win.cpp."""

    def __init__(self, display):
        self.display = display
        self.env = wine_env(display)

    def run(self, *args, timeout=60):
        """Returns (exit status, stdout text). Output goes through a file: wine's helper
        processes may keep inherited pipes open long after the driver ended."""
        args = [str(a) for a in args]
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            rc = subprocess.run(["wine", drive_exe()] + args, env=self.env, cwd=stage_dir(),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            text = out.read().decode("latin-1")
            self.last_error = err.read().decode("latin-1")
        return rc, text

    def ok(self, *args, timeout=60):
        rc, text = self.run(*args, timeout=timeout)
        if rc != 0:
            raise AssertionError("vesk-drive %s failed (%d): %s" % (" ".join(map(str, args)), rc,
                                                                 self.last_error.strip()))
        return text

    # Convenience forms of the commands.
    def find(self, caption=None, prefix=None, cls=None, has_control=None, visible=False, timeout=20.0):
        """Handle of a top-level window, or None when none appeared within `timeout` seconds."""
        args = ["find", "--timeout", int(timeout * 1000)]
        if caption is not None:
            args += ["--caption", caption]
        if prefix is not None:
            args += ["--prefix", prefix]
        if cls is not None:
            args += ["--class", cls]
        if has_control is not None:
            args += ["--has-control", has_control]
        if visible:
            args.append("--visible")
        rc, text = self.run(*args, timeout=timeout + 60)
        if rc == 1:
            return None
        if rc != 0:
            raise AssertionError("vesk-drive find failed (%d): %s" % (rc, self.last_error.strip()))
        return int(text.split()[0])

    def windows(self):
        """Top-level windows as dicts: handle, cls, visible, pid, caption."""
        rows = []
        for line in self.ok("list").splitlines():
            parts = line.split("\t", 4)
            if len(parts) == 5:
                rows.append({"handle": int(parts[0]), "cls": parts[1], "visible": parts[2] == "1",
                             "pid": int(parts[3]), "caption": parts[4]})
        return rows

    def find_beside(self, hwnd, caption, timeout=20.0):
        """Handle of a visible top-level window with this caption of the same process as
        `hwnd` (suites running beside this one have windows of that caption too), or None."""
        def look():
            rows = self.windows()
            pid = next((w["pid"] for w in rows if w["handle"] == hwnd), None)
            return next((w["handle"] for w in rows
                         if w["pid"] == pid and w["visible"] and w["caption"] == caption), None)
        try:
            return poll(look, timeout, "%s of the same program" % caption)
        except AssertionError:
            return None

    def children(self, hwnd):
        rows = []
        for line in self.ok("children", hwnd).splitlines():
            parts = line.split("\t", 4)
            if len(parts) == 5:
                rows.append({"handle": int(parts[0]), "id": int(parts[1]), "cls": parts[2],
                             "visible": parts[3] == "1", "text": parts[4]})
        return rows

    def text(self, hwnd, control="."):
        out = self.ok("gettext", hwnd, control)
        return out[:-1] if out.endswith("\n") else out

    def set_text(self, hwnd, control, text):
        self.ok("settext", hwnd, control, text)

    def set_text_wide(self, hwnd, control, text):
        """Sets a text the code page may lack (a file name in any script)."""
        self.ok("settextu", hwnd, control, text.encode("utf-8").hex())

    def click(self, hwnd, control):
        self.ok("click", hwnd, control)

    def check(self, hwnd, control, state):
        self.ok("check", hwnd, control, 1 if state else 0)

    def checked(self, hwnd, control):
        return int(self.ok("checked", hwnd, control).strip())

    def items(self, hwnd, control):
        """List/combo box: (selected index, [texts]). Tree view: [(depth, selected, text)]."""
        out = self.ok("items", hwnd, control).splitlines()
        if out and out[0].startswith("selected\t"):
            return int(out[0].split("\t")[1]), [l.split("\t", 1)[1] for l in out[1:]]
        return [(int(d), s == "1", t) for d, s, t in (l.split("\t", 2) for l in out)]

    def lines(self, hwnd, control, first, count=1):
        """Lines `first` to `first + count - 1` of an edit or rich-edit control."""
        out = self.ok("lines", hwnd, control, first, count)
        return out.split("\n")[:count]

    def type(self, hwnd, control, text):
        self.ok("type", hwnd, control, text)

    def command(self, hwnd, cmd, code=0):
        self.ok("command", hwnd, cmd, code)

    def send(self, hwnd, msg, wparam=0, lparam=0, timeout=5.0):
        return int(self.ok("send", hwnd, msg, wparam, lparam, "--timeout", int(timeout * 1000)).strip())

    def post(self, hwnd, msg, wparam=0, lparam=0):
        self.ok("post", hwnd, msg, wparam, lparam)

    def key(self, hwnd, control, key, real_input=False):
        args = ["key", hwnd, control, key] + (["--input"] if real_input else [])
        self.ok(*args)

    def close(self, hwnd):
        self.ok("close", hwnd)

    def gone(self, hwnd, timeout=20.0):
        rc, _ = self.run("gone", hwnd, "--timeout", int(timeout * 1000), timeout=timeout + 60)
        return rc == 0

    def exists(self, hwnd):
        rc, _ = self.run("gone", hwnd, "--timeout", 0)
        return rc != 0

    def rect(self, hwnd, control="."):
        """{'left','top','right','bottom','foreground','visible','iconic'}"""
        parts = self.ok("rect", hwnd, control).split()
        r = dict(zip(("left", "top", "right", "bottom"), map(int, parts[:4])))
        for p in parts[4:]:
            k, v = p.split("=")
            r[k] = v == "1"
        return r

    def move(self, hwnd, x, y, width=None, height=None):
        args = ["move", hwnd, x, y] + ([width, height] if width is not None else [])
        self.ok(*args)

    def focused(self):
        """(handle, control id, class) of the focused control, or None."""
        rc, text = self.run("focused")
        if rc != 0:
            return None
        h, cid, cls = text.rstrip("\n").split("\t")
        return int(h), int(cid), cls

    def foreground(self):
        rc, text = self.run("foreground")
        if rc != 0:
            return None
        return int(text.split("\t")[0])


# ---- copies of Vesk ------------------------------------------------------------------

def write_ini(path, values):
    """Writes an "Options" settings file (CR LF lines, as the profile functions write it)."""
    lines = ["[Options]"] + ["%s=%s" % (k, v) for k, v in values.items()]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def read_ini(path, section="Options"):
    """The keys of one section, in file order."""
    result = {}
    current = None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = line[1:-1]
                continue
            if current != section or "=" not in line:
                continue
            k, v = line.split("=", 1)
            result[k.strip()] = v
    return result


class Copy:
    """One running vesk.exe, started by the bench; ended by its pid."""

    def __init__(self, bench, name, port, ini, args, log):
        self.bench = bench
        self.name = name
        self.port = port
        self.ini = ini
        self.args = args
        self.log = log
        out = open(log, "ab")
        self.proc = subprocess.Popen(["wine", vesk_exe()] + args, env=bench.driver.env, cwd=stage_dir(),
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        out.close()
        self.pid = self.proc.pid

    def caption(self, calls=0, messages="0"):
        """The main window's caption for this copy's port with the given counters."""
        if self.port == DEFAULT_PORT:
            return "Vesk %d/%s" % (calls, messages)
        return "Vesk:%d %d/%s" % (self.port, calls, messages)

    def main_window(self, timeout=30.0):
        """The main window (found by its caption prefix "Vesk:<port> "), waiting for it;
        fails at once when the copy has ended."""
        prefix = "Vesk " if self.port == DEFAULT_PORT else "Vesk:%d " % self.port
        deadline = time.monotonic() + timeout
        while True:
            hwnd = self.bench.driver.find(prefix=prefix, cls="#32770", timeout=min(3.0, timeout))
            if hwnd is not None:
                return hwnd
            if not self.running():
                raise AssertionError("%s ended with status %s before its main window (%s) appeared; see %s" %
                                     (self.name, self.proc.returncode, prefix, self.log))
            if time.monotonic() >= deadline:
                raise AssertionError("main window of %s (%s) did not appear within %.0f s" %
                                     (self.name, prefix, timeout))

    def ipc_window(self, timeout=30.0):
        title = "Vesk:ipc:%d" % self.port
        hwnd = self.bench.driver.find(caption=title, cls=title, timeout=timeout)
        if hwnd is None:
            raise AssertionError("IPC window %s did not appear" % title)
        return hwnd

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=30.0):
        """The exit status (Windows exit codes arrive modulo 256), failing after `timeout`."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %.0f s" % (self.name, timeout))

    def kill(self):
        if self.proc.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(self.pid, signal.SIGKILL)
                self.proc.wait(timeout=10)


class Bench:
    """What a suite needs: the driver, a temporary folder, copies of Vesk, screenshots."""

    def __init__(self, suite):
        self.suite = suite
        self.own_session = False
        s = _read_session()
        if s is None:
            # Run on its own, outside CTest: bring up a private session and end it afterwards.
            s = setup_session()
            self.own_session = True
        self.display = s["display"]
        self.driver = Driver(self.display)
        os.makedirs(os.path.join(state_dir(), "tmp"), exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix=suite + "-", dir=os.path.join(state_dir(), "tmp"))
        self.copies = []
        # Ends the copies (and a private session) also when the suite dies on an error.
        atexit.register(self.finish, keep_tmp=True)

    def data_settings(self, folder):
        """Settings that put every data file of a copy into `folder`."""
        os.makedirs(os.path.join(folder, "files"), exist_ok=True)
        return {
            "AddrFil": z_path(os.path.join(folder, "Vesk.vea")),
            "NoteFil": z_path(os.path.join(folder, "Vesk.vep")),
            "LogsFil": z_path(os.path.join(folder, "Vesk.log")),
            "MesgFil": z_path(os.path.join(folder, "Vesk.vem")),
            "FileDir": z_path(os.path.join(folder, "files")) + "\\",
        }

    def make_ini(self, name, settings=None, intro=False):
        """Creates <tmp>/<name>/ with a settings file whose data paths point inside it.
        Without `intro` the introduction help is already seen (ReadIntro 3)."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, exist_ok=True)
        values = self.data_settings(folder)
        if not intro:
            values["ReadIntro"] = "3"
        values.update(settings or {})
        ini = os.path.join(folder, "Vesk.ini")
        write_ini(ini, values)
        return ini

    def start(self, name="vesk", port=None, ini=None, settings=None, args=(), intro=False, raw_args=None):
        """Starts vesk.exe /p<port> /i <ini> [args]; with raw_args exactly those arguments."""
        if port is None:
            port = free_port()
        if ini is None and raw_args is None:
            ini = self.make_ini(name, settings, intro)
        if raw_args is not None:
            argv = list(raw_args)
        else:
            argv = ["/p%d" % port, "/i", z_path(ini)] + list(args)
        log = os.path.join(self.tmp, "%s-%d.log" % (name, len(self.copies)))
        c = Copy(self, name, port, ini, argv, log)
        self.copies.append(c)
        return c

    def shot(self, name):
        """Saves a screenshot of the whole display as e2e-shots/<suite>-<name>.png,
        once every visible window has painted."""
        self.driver.run("settle")
        os.makedirs(shots_dir(), exist_ok=True)
        path = os.path.join(shots_dir(), "%s-%s.png" % (self.suite, name))
        # A grab can fail when another suite's window closes in the middle of it: try again.
        for _ in range(3):
            if self._grab(path):
                return path
        raise AssertionError("screenshot %s failed" % path)

    def _grab(self, path):
        xwd = subprocess.Popen(["xwd", "-display", self.display, "-root", "-silent"], stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        conv = subprocess.run(["convert", "xwd:-", path], stdin=xwd.stdout, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60)
        xwd.stdout.close()
        xwd.wait(timeout=60)
        return xwd.returncode == 0 and conv.returncode == 0

    def end_all(self):
        for c in self.copies:
            c.kill()

    def finish(self, keep_tmp=False):
        self.end_all()
        if not keep_tmp and os.path.isdir(self.tmp):
            shutil.rmtree(self.tmp, ignore_errors=True)
        if self.own_session:
            cleanup_session()
            self.own_session = False


class VeskCase(unittest.TestCase):
    """Base of an e2e suite: one Bench per test class, copies ended after every test.

    When a test fails, the display is saved as e2e-shots/<suite>-FAILED-<test>.png and the
    suite's temporary folder (settings, data files, program output) is kept and named."""

    suite = None  # screenshot prefix; defaults to the file name without "test_"

    @classmethod
    def setUpClass(cls):
        if cls.suite is None:
            mod = sys.modules[cls.__module__]
            base = os.path.splitext(os.path.basename(getattr(mod, "__file__", "suite")))[0]
            cls.suite = base[5:] if base.startswith("test_") else base
        cls.failed = False
        cls.bench = Bench(cls.suite)
        cls.drv = cls.bench.driver

    @classmethod
    def tearDownClass(cls):
        if cls.failed:
            print("kept the data of the failed tests in %s" % cls.bench.tmp, file=sys.stderr)
        cls.bench.finish(keep_tmp=cls.failed)

    def _test_failed(self):
        # The running test's failures reach the result before tearDown runs; older
        # versions of unittest collect them in the outcome instead.
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is not None:
            return any(test is self for test, _ in list(result.failures) + list(result.errors))
        return any(exc is not None for _, exc in getattr(outcome, "errors", []))

    def tearDown(self):
        if self._test_failed():
            type(self).failed = True
            with contextlib.suppress(Exception):
                self.bench.shot("FAILED-" + self._testMethodName)
        self.bench.end_all()

    def close_copy(self, copy, timeout=30.0):
        """Asks a copy to close through its IPC window (message 32774); returns its exit status."""
        self.drv.post(copy.ipc_window(), 0x8006)
        return copy.wait_exit(timeout)


def main():
    """Entry of a suite file: runs its tests; a bench that cannot run fails the suite."""
    # Ended by CTest (time-out): still end the copies we started (atexit).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        unittest.main(verbosity=2)
    except BenchError as e:
        print("e2e bench cannot run: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    try:
        if cmd == "setup":
            s = setup_session()
            print("e2e session ready: display %s, prefix %s" % (s["display"], prefix_dir()))
        elif cmd == "cleanup":
            cleanup_session()
            print("e2e session ended")
        else:
            print("usage: vesk_bench.py setup|cleanup", file=sys.stderr)
            sys.exit(2)
    except BenchError as e:
        print("e2e bench cannot run: %s" % e, file=sys.stderr)
        sys.exit(1)
