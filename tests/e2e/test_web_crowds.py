# ctest: RUN_SERIAL TRUE
"""Crowds of slow and silent clients against the real web server under Wine, while
curl fetches the page as a visitor does: every fetch answered within a second, the
copy's memory read from /proc, no window opened. Then what a visitor sees after a
crowd, a page replaced behind the server's back, and HEAD refused.

The crowds are 500 and 2,000 connections; VESK_WEB_CROWD=0 leaves out the 2,000 and
the 5,000 (for a slow machine)."""
# ctest: TIMEOUT 900

import os
import resource
import selectors
import socket
import subprocess
import threading
import time

import test_flood as flood
import test_web as web
import vesk_bench as vb
from vesk_bench import poll

FULL = os.environ.get("VESK_WEB_CROWD", "1") != "0"
MEMORY_LIMIT_KB = 150 * 1024
FETCHES = 10
HEAD = b"GET / HTTP/1.0\r\nUser-Agent: slow" + b"w" * 2000 + b"\r\n\r\n"


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


class Crowd:
    """`size` connections to the server, each sending a byte of a request head every
    `gap` seconds (never, when `gap` is None); one the server closes is opened again,
    so the crowd stays at its size for as long as it is held."""

    def __init__(self, port, size, gap=None):
        self.port, self.size, self.gap = port, size, gap
        self.stop = threading.Event()
        self.reopened = 0
        self.socks = [self.open_one() for _ in range(size)]
        self.thread = threading.Thread(target=self.run, daemon=True)

    def open_one(self):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", self.port))
        return [s, 0]

    def connected(self):
        """True once every connection of the crowd is made."""
        return all(entry[0].getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0 and self.peer(entry[0])
                   for entry in self.socks)

    @staticmethod
    def peer(s):
        try:
            return s.getpeername() is not None
        except OSError:
            return False

    def run(self):
        while not self.stop.wait(self.gap or 1.0):
            for entry in self.socks:
                try:
                    if self.gap is not None:
                        entry[0].send(HEAD[entry[1]:entry[1] + 1])
                        entry[1] = (entry[1] + 1) % len(HEAD)
                    elif entry[0].recv(1) == b"":
                        raise OSError("closed")
                except BlockingIOError:
                    pass
                except OSError:
                    entry[0].close()
                    entry[:] = self.open_one()
                    self.reopened += 1

    def __enter__(self):
        poll(self.connected, 60, "a crowd of %d connected" % self.size)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(30)
        for entry in self.socks:
            entry[0].close()


def accept_queue(port):
    """Connections the system holds for the server's listening socket, not yet accepted."""
    out = subprocess.run(["ss", "-Hltn", "sport = :%d" % port], capture_output=True, text=True).stdout.split()
    return int(out[1]) if len(out) > 1 else 0


def fetch(port):
    """curl as a visitor: the status and how long the whole answer took."""
    began = time.monotonic()
    r = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                        "http://127.0.0.1:%d/" % port], capture_output=True, timeout=30)
    return r.stdout.decode(), time.monotonic() - began


class Crowds(web.WebCase):

    def setUp(self):
        super().setUp()
        raise_file_limit()

    def server(self, name, **settings):
        w = self.site(name, settings)
        w.linux_pid = flood.process_of(w)
        self.assertIsNotNone(w.linux_pid, "no Vesk.exe process")
        w.before = {h["handle"] for h in self.windows_of(w)}
        return w

    def windows_of(self, copy):
        main = copy.main_window()
        rows = self.drv.windows()
        pid = next(h["pid"] for h in rows if h["handle"] == main)
        return [h for h in rows if h["visible"] and h["handle"] != main and h["pid"] == pid]

    def visitors_get_through(self, w, crowd, what):
        times = []
        for _ in range(FETCHES):
            status, took = fetch(w.http)
            self.assertEqual(status, "200", "%s: a visitor was not served" % what)
            times.append(took)
        rss, threads = flood.status_of(w.linux_pid)
        print("%s: fetches %.0f-%.0f ms, %d kB resident, %d threads, %d closed by the server and opened again" %
              (what, min(times) * 1000, max(times) * 1000, rss, threads, crowd.reopened))
        self.assertLess(max(times), 1.0, "%s: a fetch took %.1f s" % (what, max(times)))
        self.assertLess(rss, MEMORY_LIMIT_KB, "%s: resident memory" % what)
        self.assertEqual({h["handle"] for h in self.windows_of(w)} - w.before, set(), "%s: a window opened" % what)

    def test_slow_crowds_leave_every_visitor_served_within_a_second(self):
        w = self.server("slow")
        for size in (500, 2000) if FULL else (500,):
            with Crowd(w.http, size, gap=5.0) as crowd:
                self.visitors_get_through(w, crowd, "%d slow connections" % size)
        self.bench.shot("after-slow-crowds")

    def test_silent_crowds_leave_every_visitor_served_within_a_second(self):
        w = self.server("silent")
        for size in (500, 2000) if FULL else (500,):
            with Crowd(w.http, size) as crowd:
                self.visitors_get_through(w, crowd, "%d silent connections" % size)

    def test_a_crowd_of_five_thousand_silent_sockets_ends_by_itself_and_the_page_is_served_at_once(self):
        size = 5000 if FULL else 1500
        w = self.server("five", HttpHeadTimeout="5")
        socks = []
        try:
            # In waves the system's queue of 1,024 can hold: beyond it, it drops a
            # connection half made, which the server never sees.
            for i in range(size):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", w.http))
                socks.append(s)
                if i % 250 == 249:
                    poll(lambda: accept_queue(w.http) < 100, 30, "the server to accept the crowd")
            sel = selectors.DefaultSelector()
            for s in socks:
                sel.register(s, selectors.EVENT_READ)
            ended = set()
            deadline = time.monotonic() + 120
            while len(ended) < size and time.monotonic() < deadline:
                for key, _ in sel.select(timeout=1.0):
                    try:
                        gone = key.fileobj.recv(1) == b""
                    except BlockingIOError:
                        gone = False
                    except OSError:
                        gone = True
                    if gone:
                        ended.add(key.fileobj)
                        sel.unregister(key.fileobj)
            self.assertEqual(len(ended), size, "connections the server never ended")
        finally:
            for s in socks:
                s.close()
        status, took = fetch(w.http)
        self.assertEqual(status, "200")
        self.assertLess(took, 1.0, "the page after the crowd took %.1f s" % took)
        rss, threads = flood.status_of(w.linux_pid)
        print("after %d silent sockets: %d kB resident, %d threads" % (size, rss, threads))
        self.assertLess(rss, MEMORY_LIMIT_KB)


class WhatVisitorsSee(web.WebCase):

    def test_a_page_replaced_with_the_same_size_and_time_is_served_new(self):
        w = self.site("replaced")
        page = os.path.join(w.folder, "page.htm")
        # Held in memory once its change has settled.
        made = os.stat(page).st_ctime
        poll(lambda: time.time() - made > 3, 10, "the page to settle")
        for _ in range(2):
            self.assertEqual(web.split(web.raw_request(w.http, b"GET / HTTP/1.0\r\n\r\n"))[2], web.PAGE)
        new = os.path.join(w.folder, "new.htm")
        replacement = web.PAGE.replace(b"Hello", b"Howdy")
        self.assertEqual(len(replacement), len(web.PAGE))
        with open(new, "wb") as f:
            f.write(replacement)
        os.utime(new, (web.MODIFIED, web.MODIFIED))
        subprocess.run(["cp", "-p", new, page], check=True)
        self.assertEqual(os.stat(page).st_mtime, web.MODIFIED)
        for _ in range(2):
            self.assertEqual(web.split(web.raw_request(w.http, b"GET / HTTP/1.0\r\n\r\n"))[2], replacement)
        copied = os.stat(page).st_ctime
        poll(lambda: time.time() - copied > 3, 10, "the copy to settle")
        self.assertEqual(web.split(web.raw_request(w.http, b"GET / HTTP/1.0\r\n\r\n"))[2], replacement)

    def test_head_with_a_bad_request_gets_the_header_only(self):
        w = self.site("head")
        for request, status in ((b"HEAD / HTTP/1.0 junk\r\n\r\n", "HTTP/1.0 400 Bad Request"),
                                (b"HEAD /\r\n\r\n", "HTTP/1.0 400 Bad Request"),
                                (b"HEAD / HTTP/x\r\n\r\n", "HTTP/1.0 400 Bad Request"),
                                (b"HEAD /" + b"a" * 20000 + b" HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request")):
            got, fields, body = web.split(web.raw_request(w.http, request))
            self.assertEqual((got, fields.get("content-type"), body), (status, "text/html", b""), request[:40])


if __name__ == "__main__":
    vb.main()
