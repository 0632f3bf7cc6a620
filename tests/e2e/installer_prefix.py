"""A Wine prefix of its own for the installer suites: the installer writes into the
user's application-data, Start-menu and start-up folders and asks the copy on the
default port to quit, none of which may touch the prefix the other suites share.

Made once under the native build folder (like the shared prefix of vesk_bench.py),
with a virtual desktop of its own on the bench's display."""

import os
import shutil
import signal
import subprocess

import vesk_bench as vb


def prefix_dir():
    return os.path.join(vb.state_dir(), "install-prefix")


def env(display):
    e = vb.wine_env(display)
    e["WINEPREFIX"] = prefix_dir()
    return e


def prepare(display):
    ready = os.path.join(prefix_dir(), ".vesk-ready-2")
    with vb._locked("install-prefix.lock"):
        if os.path.exists(ready):
            return
        shutil.rmtree(prefix_dir(), ignore_errors=True)
        e = env(display)
        log = os.path.join(vb.state_dir(), "install-wineboot.log")
        if vb._run_logged(["wineboot", "-i"], e, log, 600) != 0:
            raise vb.BenchError("wineboot -i failed for the installer prefix, see %s" % log)
        for key, name, value in (("HKCU\\Software\\Wine\\Explorer", "Desktop", "Install"),
                                 ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Install", "1024x768"),
                                 # Text files open in Notepad, as on every Windows.
                                 ("HKCR\\.txt", "", "txtfile")):
            value_name = ["/v", name] if name else ["/ve"]
            if vb._run_logged(["wine", "reg", "add", key] + value_name + ["/t", "REG_SZ", "/d", value, "/f"],
                              e, log, 120) != 0:
                raise vb.BenchError("could not set the installer prefix's desktop, see %s" % log)
        vb._run_logged(["wineserver", "-w"], e, log, 120)
        with open(ready, "w") as f:
            f.write("ready\n")


def end(display):
    """Ends the prefix's wine server and with it every program still running in it."""
    if os.path.isdir(prefix_dir()):
        subprocess.run(["wineserver", "-k"], env=env(display), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def stop_display(pid):
    """Ends the installer suite's own Xvfb by its pid."""
    if vb._pid_alive(pid):
        os.kill(pid, signal.SIGTERM)
        try:
            vb.poll(lambda: (vb._reap(pid), not vb._pid_alive(pid))[1], 10, "Xvfb to end")
        except AssertionError:
            os.kill(pid, signal.SIGKILL)
            vb._reap(pid)


class Driver(vb.Driver):
    """The window driver inside the installer's prefix."""

    def __init__(self, display):
        super().__init__(display)
        self.env = env(display)


def user_folder():
    """drive_c/users/<the user>: the one folder there that is not Public."""
    users = os.path.join(prefix_dir(), "drive_c", "users")
    names = [n for n in os.listdir(users) if n.lower() != "public" and os.path.isdir(os.path.join(users, n))]
    if len(names) != 1:
        raise AssertionError("cannot tell the user folder among %r" % names)
    return os.path.join(users, names[0])


def windows_path(linux_path):
    """A path inside drive_c as Windows writes it: C:\\..."""
    rel = os.path.relpath(linux_path, os.path.join(prefix_dir(), "drive_c"))
    return "C:\\" + rel.replace("/", "\\")
