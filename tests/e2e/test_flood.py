# ctest: RUN_SERIAL TRUE
"""Hostile and careless callers against the real copy under Wine: a crowd of silent
connections, tricklers, an endless call line, resets at every step, a crowd of chat
requests, a chat flooded by a peer that never reads, and a burst of popnotes. Judged on
the wire, in the messages file, in the windows shown and in the copy's memory and
thread count read from /proc.

VESK_FLOOD_SIZE sets the crowd (default 200, small enough for two cores; the
benchmark bench/wine_figures.py greets the full 1,000) and VESK_CHAT_POUR the bytes
poured into a chat (default 1 MB)."""
# ctest: TIMEOUT 600

import os
import socket
import struct
import threading
import time

import vesk_bench as vb
from vesk_bench import poll

GREETING = b"Veskd 0002 "
WILL_CHAT = b"Veskd: will chat, please wait.\r\n"
READY = b"Veskd: Ready to chat now.\r\n"
SEND_MESSAGE = b"Veskd: send your message now, use '.' alone on a line to end.\r\n"
SEND_POPNOTE = b"Veskd: send your popnote now, use '.' alone on a line to end.\r\n"
RECEIVED = b"Veskd: message received OK.\r\n"
CROWD = int(os.environ.get("VESK_FLOOD_SIZE", "200"))
POUR = int(os.environ.get("VESK_CHAT_POUR", str(1024 * 1024)))  # 5 MB: VESK_CHAT_POUR=5242880
MEMORY_LIMIT_KB = 200 * 1024
RINGING_MAX = 4
WM_GETTEXTLENGTH = 0x000E


def process_of(copy):
    """The Linux pid of the copy's Vesk.exe (Wine starts it in the copy's session)."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if int(fields[3]) == copy.pid and b"vesk.exe" in cmdline.lower():
            return int(name)
    return None


def status_of(pid):
    """VmRSS (kB) and the thread count of a process."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.split()[0] if value.split() else ""
    return int(values["VmRSS"]), int(values["Threads"])


def reset(sock):
    """Ends a connection with a reset instead of an orderly close."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


class Line:
    """A raw caller reading lines with a time limit (no file object: closing the
    socket must end the connection at once)."""

    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""

    def line(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer and time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                piece = self.sock.recv(4096)
            except OSError:
                break
            if not piece:
                break
            self.buffer += piece
        head, sep, rest = self.buffer.partition(b"\n")
        if not sep:
            head, rest = self.buffer, b""
        self.buffer = rest
        return head + sep

    def send(self, data):
        self.sock.sendall(data)

    def closed_within(self, timeout):
        """True when the copy ends the connection within `timeout` (what it sends is read)."""
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self.sock.settimeout(max(0.01, deadline - time.monotonic()))
                if not self.sock.recv(65536):
                    return True
        except ConnectionResetError:
            return True
        except OSError:
            return False
        return False

    def close(self):
        self.sock.close()


class Flood(vb.VeskCase):

    def copy_with(self, name, **settings):
        values = {"ServerFlash": "0", "ServerRing": "0", "MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0"}
        values.update(settings)
        copy = self.bench.start(name, settings=values)
        copy.main_window()
        pid = process_of(copy)
        self.assertIsNotNone(pid, "no Vesk.exe process for the copy")
        return copy, pid

    def windows_of(self, copy, cls=None):
        """The copy's visible top-level windows apart from its main window."""
        main = copy.main_window()
        rows = self.drv.windows()
        pid = next(w["pid"] for w in rows if w["handle"] == main)
        return [w for w in rows if w["visible"] and w["handle"] != main and w["pid"] == pid
                and (cls is None or w["cls"] == cls)]

    def idle(self, copy):
        poll(lambda: self.drv.text(copy.main_window()) == copy.caption(0, self.unread(copy)), 30,
             "the calls-in-progress count back at 0")

    def unread(self, copy):
        caption = self.drv.text(copy.main_window())
        return caption.rsplit("/", 1)[1]

    def test_silent_crowd_costs_no_threads_and_a_caller_gets_through(self):
        copy, pid = self.copy_with("crowd")
        before = {w["handle"] for w in self.windows_of(copy)}
        crowd, greeted, refused = [], 0, 0
        for _ in range(CROWD):
            s = socket.create_connection(("127.0.0.1", copy.port), timeout=30)
            crowd.append(s)
        for s in crowd:
            s.settimeout(30)
            try:
                got = s.recv(1024)
            except OSError:
                got = b""
            if got.startswith(GREETING):
                greeted += 1
            else:
                refused += 1
        self.assertEqual(greeted + refused, CROWD)
        self.assertGreater(greeted, CROWD // 2, "most of the crowd is greeted")

        began = time.monotonic()
        vb.peer_message(copy.port, "through the crowd", name="ann")
        self.assertLess(time.monotonic() - began, 10, "a caller got through the crowd within seconds")
        rss, threads = status_of(pid)
        print("crowd of %d: %d greeted, %d refused, %d kB resident, %d threads" % (CROWD, greeted, refused, rss, threads))
        self.assertLess(rss, MEMORY_LIMIT_KB, "resident memory with the crowd held")
        self.assertLess(threads, 80, "a silent crowd holds no thread per caller")
        with open(os.path.join(self.bench.tmp, "crowd", "Vesk.vem"), "rb") as f:
            self.assertIn(b"through the crowd", f.read())

        for s in crowd:
            s.close()
        self.idle(copy)
        vb.peer_message(copy.port, "after the crowd", name="bob")
        self.assertEqual({w["handle"] for w in self.windows_of(copy)} - before, set(),
                         "no report or error window opened")
        self.bench.shot("after-crowd")

    def test_tricklers_endless_lines_and_resets_leave_nothing_behind(self):
        copy, pid = self.copy_with("hostile")

        # A body trickled a byte at a time ends at its line's time limit, unacknowledged.
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8002 slow\r\n")
        self.assertEqual(c.line(), SEND_MESSAGE)
        began = time.monotonic()
        ended = False
        while time.monotonic() - began < 30 and not ended:
            try:
                c.send(b"x")
            except OSError:
                ended = True
            time.sleep(0.5)
            c.sock.settimeout(0.01)
            try:
                got = c.sock.recv(100)
                ended = ended or got == b"" or got != b""
                self.assertNotIn(b"received OK", got)
            except socket.timeout:
                pass
            except OSError:
                ended = True
        self.assertTrue(ended, "a trickled body was never cut off")
        self.assertLess(time.monotonic() - began, 20)
        c.close()

        # A call line of a megabyte without a line end costs only its refusal.
        c = Line(copy.port)
        c.line()
        try:
            c.send(b"V" * (1 << 20))
        except OSError:
            pass
        self.assertTrue(c.closed_within(10), "an endless call line was not refused")
        c.close()

        # Resets before the greeting, mid-line, mid-body, while ringing and mid-chat.
        s = socket.create_connection(("127.0.0.1", copy.port))
        reset(s)
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 80")
        reset(c.sock)
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8002 mid\r\n")
        c.line()
        c.send(b"half a mess")
        reset(c.sock)
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8001 ringer\r\n")
        self.assertEqual(c.line(), WILL_CHAT)
        dialog = self.drv.find(prefix="ringer@", cls="#32770", has_control=2002, timeout=30)
        self.assertIsNotNone(dialog)
        reset(c.sock)
        self.assertTrue(self.drv.gone(dialog, 5), "the ringing dialog outlived its caller")

        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8001 chatter\r\n")
        c.line()
        dialog = self.drv.find(prefix="chatter@", cls="#32770", has_control=2002, timeout=30)
        self.drv.click(dialog, 2000)
        self.assertEqual(c.line(), READY)
        chat = self.drv.find(prefix="<<< chatter@", timeout=30)
        self.assertIsNotNone(chat, "no chat window")
        c.send(b"hello and gone")
        reset(c.sock)
        poll(lambda: self.drv.text(chat).startswith("Disconnected "), 10, "the chat to show the hang-up")
        self.drv.close(chat)
        self.assertTrue(self.drv.gone(chat, 10))

        self.idle(copy)
        began = time.monotonic()
        vb.peer_message(copy.port, "served at once", name="next")
        self.assertLess(time.monotonic() - began, 5)
        self.idle(copy)

    def test_crowd_of_chat_requests_rings_only_a_few_and_hangups_end_them(self):
        copy, pid = self.copy_with("ringers", ServerTimeout="0", Reply="1")
        callers = []
        for i in range(30):
            c = Line(copy.port)
            c.line()
            c.send(b"Veskc 0002 8001 r%d\r\n" % i)
            callers.append(c)
        for c in callers:
            self.assertEqual(c.line(), WILL_CHAT)
        poll(lambda: len(self.ringing(copy)) == RINGING_MAX, 30, "the ringing few")
        # The others hear at once that nobody answers (the short reply) and are let go.
        let_go = sum(1 for c in callers if c.closed_within(5))
        self.assertEqual(let_go, len(callers) - RINGING_MAX)
        self.assertEqual(len(self.ringing(copy)), RINGING_MAX, "never more than the few ring at once")
        self.bench.shot("ringing-few")
        for c in callers:
            c.close()
        poll(lambda: not self.ringing(copy), 10, "every ringing dialog to end with its caller")
        self.idle(copy)

    def ringing(self, copy):
        return [w for w in self.windows_of(copy, "#32770") if w["caption"][:1] == "r" and w["caption"][1:2].isdigit()]

    def test_chat_flooded_by_a_peer_that_never_reads(self):
        copy, pid = self.copy_with("flooded")
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8001 pourer\r\n")
        c.line()
        dialog = self.drv.find(prefix="pourer@", cls="#32770", has_control=2002, timeout=30)
        self.drv.click(dialog, 2000)
        self.assertEqual(c.line(), READY)
        chat = self.drv.find(prefix="<<< pourer@", timeout=30)
        self.assertIsNotNone(chat)

        # Text, NULs, backspaces, Telnet options (each asks for an answer) and control
        # characters; this side's answers are never read.
        piece = (b"flood text " * 20 + b"\x00\x00" + b"ab\x08\x08" + b"\xff\xfd\x18" * 10 +
                 b"\x01\x02\x1b\r\n")
        c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        total, stop = 0, time.monotonic() + 40
        c.sock.settimeout(5)
        try:
            while total < 5 * 1024 * 1024 and time.monotonic() < stop:
                c.sock.sendall(piece * 16)
                total += len(piece) * 16
        except OSError:
            pass
        began = time.monotonic()
        self.assertTrue(self.drv.text(copy.main_window()).startswith("Vesk:"), "the main window answers")
        self.assertLess(time.monotonic() - began, 5)
        rss, _ = status_of(pid)
        print("chat flood: %d bytes poured in, %d kB resident" % (total, rss))
        self.assertLess(rss, MEMORY_LIMIT_KB, "memory after %d bytes poured into a chat" % total)
        self.bench.shot("flooded-chat")
        # Another caller is served meanwhile.
        vb.peer_message(copy.port, "beside the flood", name="calm")
        c.close()
        poll(lambda: self.drv.text(chat).startswith("Disconnected "), 30, "the flooded chat to end")
        self.drv.close(chat)
        self.idle(copy)

    def test_megabytes_poured_into_a_chat_keep_the_pane_and_memory_bounded(self):
        copy, pid = self.copy_with("poured")
        c = Line(copy.port)
        c.line()
        c.send(b"Veskc 0002 8001 pourer\r\n")
        c.line()
        dialog = self.drv.find(prefix="pourer@", cls="#32770", has_control=2002, timeout=30)
        self.drv.click(dialog, 2000)
        self.assertEqual(c.line(), READY)
        chat = self.drv.find(prefix="<<< pourer@", timeout=30)
        self.assertIsNotNone(chat)
        stop = threading.Event()

        def drain():  # this peer reads what the copy answers
            c.sock.settimeout(0.2)
            while not stop.is_set():
                try:
                    if not c.sock.recv(65536):
                        return
                except socket.timeout:
                    pass
                except OSError:
                    return
        reader = threading.Thread(target=drain)
        reader.start()
        piece = (b"poured text " * 40 + b"\x00" + b"xy\x08" + b"\xff\xfb\x01" + b"\x02\r\n") * 16
        total = 0
        c.sock.settimeout(30)
        while total < POUR:
            c.sock.sendall(piece)
            total += len(piece)
        remote = next(w["handle"] for w in self.drv.children(chat) if w["id"] == 1002)

        def length():
            return self.drv.send(remote, WM_GETTEXTLENGTH)
        lengths = []

        def settled():
            lengths.append(length())
            return len(lengths) > 3 and lengths[-1] == lengths[-2] == lengths[-3]
        poll(settled, 120, "the pane to take in the flood", interval=0.5)
        shown = lengths[-1]
        rss, _ = status_of(pid)
        print("chat pour: %d bytes in, %d characters shown, %d kB resident" % (total, shown, rss))
        # Everything was taken in, in order: a form feed that arrives on its own
        # (once the copy has caught up) clears the pane, and the next line is all it holds.
        def cleared():
            c.send(b"\x0c")
            return length() == 0
        poll(cleared, 120, "the pane to clear once the flood is taken in", interval=1)
        c.send(b"THE END\r\n")
        poll(lambda: self.drv.text(chat, 1002) == "THE END\r\n", 20, "the last line alone in the pane")
        self.assertLess(shown, 128 * 1024, "the pane keeps a bounded amount of the newest text")
        self.assertLess(rss, MEMORY_LIMIT_KB)
        self.assertTrue(self.drv.text(copy.main_window()).startswith("Vesk:"), "the main window answers")
        stop.set()
        reader.join()
        c.close()
        poll(lambda: self.drv.text(chat).startswith("Disconnected "), 30, "the chat to end")
        self.drv.close(chat)

    def test_popnote_burst_is_shown_or_refused_never_lost(self):
        copy, pid = self.copy_with("burst")
        count = int(os.environ.get("VESK_POPNOTE_BURST", "40"))
        acknowledged = []
        lock = threading.Lock()

        def caller(first):
            for i in range(first, count, 4):
                try:
                    c = Line(copy.port)
                    c.line()
                    c.send(b"Veskc 0002 8080 n%d\r\n" % i)
                    if c.line() != SEND_POPNOTE:
                        c.close()
                        continue
                    c.send(b"note %d\r\n.\r\n" % i)
                    if c.line() == RECEIVED:
                        with lock:
                            acknowledged.append(i)
                    c.close()
                except OSError:
                    pass
        workers = [threading.Thread(target=caller, args=(k,)) for k in range(4)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        self.assertGreater(len(acknowledged), 0)
        def shown():
            return {w["caption"] for w in self.windows_of(copy, "Vesk:note")}
        poll(lambda: len(shown()) >= len(acknowledged), 30, "every acknowledged note on screen")
        titles = shown()
        for i in acknowledged:
            self.assertTrue(any(t.startswith("n%d@" % i) for t in titles), "note %d acknowledged, not shown" % i)
        self.idle(copy)


if __name__ == "__main__":
    vb.main()
