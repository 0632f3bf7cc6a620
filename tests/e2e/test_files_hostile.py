"""A hostile or broken sender, speaking the file protocol by hand, against a real copy
under Wine: paths that try to leave Copy To, bad lists, and transfers that break off.
Nothing is ever written outside Copy To, an old file survives every failed copy, and the
copy goes on answering calls."""

import os
import shutil
import socket
import struct
import threading
import time

import vesk_bench as vb
from vesk_bench import poll

RECV_COPY = 5054
RECV_GUIDE = 5043
RECV_TREE = 5040
RECV_FOLDER = 5073
RECV_COUNT = 5055
REPORT_TEXT = 5022
REPORT_OH = 5274
QUIET = {"FileRing": "0", "FileFlash": "0", "AutoList": "1"}


class RawSender:
    """Calls the copy at `port` as a file sender, offers `entries` [(size, path)] (or the
    raw `list_lines`), then serves each request with `serve(number, conn)`; records the
    lines the copy sent."""

    def __init__(self, port, entries=(), list_lines=None, serve=None, count=None, hang_up=False):
        self.hang_up = hang_up
        self.port = port
        self.entries = list(entries)
        self.list_lines = list_lines
        self.count = len(self.entries) if count is None else count
        self.serve = serve or self.serve_contents
        self.contents = {}
        self.seen = []
        self.error = None
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def serve_contents(self, number, conn):
        conn.sendall(self.contents.get(number, b"x" * self.entries[number - 1][0]) + b".\r\n")

    def line(self):
        got = self.f.readline()
        self.seen.append(got)
        return got

    def run(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=60) as conn:
                self.f = conn.makefile("rb")
                greeting = self.f.readline()
                assert greeting.startswith(b"Veskd 0002 "), greeting
                conn.sendall(b"Veskc 0002 8020 mallory\r\n")
                if self.hang_up:
                    self.f.close()  # the file object holds the connection open too
                    return
                if self.line() != b"Veskf: send list now (#,name).\r\n":
                    return
                if self.list_lines is not None:
                    text = b"".join(l + b"\r\n" for l in self.list_lines)
                else:
                    text = b"0 0 %d\r\n" % self.count
                    for i, (size, path) in enumerate(self.entries, 1):
                        text += b"%d %d %s\r\n" % (i, size, path)
                    text += b".\r\n"
                conn.sendall(text)
                while True:
                    got = self.line()
                    if not got:
                        return
                    if got.startswith(b"Veskf: send file "):
                        self.serve(int(got.split()[3]), conn)
                        if getattr(conn, "_closed", False):
                            return  # the script ended the connection (the file object goes last)
        except (OSError, AssertionError) as e:
            self.error = e
        finally:
            if getattr(self, "f", None) is not None:
                self.f.close()

    def done(self, timeout=60):
        self.thread.join(timeout)
        return not self.thread.is_alive()


def reset_close(conn):
    """Ends a connection with a reset instead of an orderly close."""
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


class HostileFiles(vb.VeskCase):

    shared = None  # one copy with the usual settings serves the tests that need nothing else

    def setUp(self):
        cls = type(self)
        if cls.shared is None or not cls.shared.running():
            self.bench.end_all()
            cls.shared = self.bench.start("b", settings=QUIET)
            cls.shared.main_window()
        self.use(cls.shared, "b")

    def tearDown(self):
        # The shared copy stays for the next test unless this one failed.
        if self._test_failed() or self.b is not type(self).shared:
            type(self).shared = None
            super().tearDown()

    def use(self, copy, name):
        self.b = copy
        self.folder = os.path.join(self.bench.tmp, name)
        self.copy_to = os.path.join(self.folder, "files")
        shutil.rmtree(self.copy_to, ignore_errors=True)
        os.makedirs(self.copy_to)
        self.before = set(os.listdir(self.folder))

    def start_b(self, settings):
        """A copy of its own with other settings."""
        name = "b-" + self._testMethodName[5:30]
        self.bench.end_all()
        type(self).shared = None
        copy = self.bench.start(name, settings=settings)
        copy.main_window()
        self.use(copy, name)

    def receive_window(self):
        return self.drv.find(prefix="!!! mallory@", has_control=RECV_TREE, visible=True, timeout=60)

    def our_report(self, window):
        """A report box of the copy that owns `window` (other suites run beside this one)."""
        rows = self.drv.windows()
        pid = next((w["pid"] for w in rows if w["handle"] == window), None)
        for w in rows:
            if w["visible"] and w["cls"] == "#32770" and w["pid"] == pid and w["handle"] != window:
                rc, _ = self.drv.run("gettext", w["handle"], REPORT_TEXT)
                if rc == 0:
                    return w["handle"]
        return None

    def report(self, window, timeout=30):
        """The next report box: its text, after pressing its button."""
        box = poll(lambda: self.our_report(window), timeout, "a report")
        text = self.drv.text(box, REPORT_TEXT)
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(box, 20))
        return text

    def reports_until_finished(self, window):
        texts = []
        while "finished copying" not in self.drv.text(window, RECV_GUIDE):
            box = self.our_report(window)
            if box is not None:
                texts.append(self.drv.text(box, REPORT_TEXT))
                self.drv.click(box, REPORT_OH)
                self.drv.gone(box, 20)
        return texts

    def copy(self, window):
        poll(lambda: self.drv.ok("enabled", window, RECV_COPY).strip() == "1", 60, "files ticked")
        self.drv.click(window, RECV_COPY)
        return self.reports_until_finished(window)

    def written(self):
        """Every file below B's folder, relative to Copy To, and whatever else appeared."""
        inside = sorted(os.path.relpath(os.path.join(d, n), self.copy_to).replace(os.sep, "/")
                        for d, _, names in os.walk(self.copy_to) for n in names)
        outside = set(os.listdir(self.folder)) - self.before
        return inside, outside

    def still_answers(self):
        vb.peer_message(self.b.port, "still there?")

    def test_paths_that_try_to_leave_copy_to_land_inside_it(self):
        paths = [
            b"..\\..\\..\\escape1.txt",
            b"C:\\good\\..\\..\\escape2.txt",
            b".. \\...\\. .\\escape3.txt",
            b"\\\\evilhost\\share\\share.txt",
            b"D:/fwd//slash.txt",
            b"C:\\dev\\CON",
            b"C:\\dev\\nul.txt",
            b"C:\\dev\\COM1.log",
            b"C:\\dev\\lpt9",
            b"C:\\odd\\trail. . ",
            b"C:\\odd\\ctl\x01name.txt",
            b"C:\\odd\\ads.txt:stream",
            b"C:\\odd\\q?u*o\"te<>|.txt",
            b"C:\\good\\plain.txt",
        ]
        contents = [b"file%02d" % i + b"." * i for i in range(len(paths))]
        sender = RawSender(self.b.port, [(len(c), p) for c, p in zip(contents, paths)])
        sender.contents = {i + 1: c for i, c in enumerate(contents)}
        window = self.receive_window()
        poll(lambda: self.drv.text(window, RECV_COUNT) == str(len(paths)), 30, "every file ticked")
        self.bench.shot("hostile-tree")
        # Space on the root clears every tick and sets them again.
        self.drv.key(window, RECV_TREE, "32")
        poll(lambda: self.drv.text(window, RECV_COUNT) == "0", 20, "no file ticked")
        self.assertEqual(self.drv.ok("enabled", window, RECV_COPY).strip(), "0")
        self.drv.key(window, RECV_TREE, "32")
        poll(lambda: self.drv.text(window, RECV_COUNT) == str(len(paths)), 20, "every file ticked again")
        self.assertEqual(self.copy(window), [])
        inside, outside = self.written()
        self.assertEqual(outside, set(), "nothing is written outside Copy To")
        expected = sorted("localhost/" + p for p in [
            "escape1.txt", "C_/good/escape2.txt", "escape3.txt", "evilhost/share/share.txt",
            "D_/fwd/slash.txt", "C_/dev/_CON", "C_/dev/_nul.txt", "C_/dev/_COM1.log", "C_/dev/_lpt9",
            "C_/odd/trail", "C_/odd/ctl_name.txt", "C_/odd/ads.txt_stream", "C_/odd/q_u_o_te___.txt",
            "C_/good/plain.txt"])
        self.assertEqual(inside, expected)
        with open(os.path.join(self.copy_to, "localhost", "C_", "good", "plain.txt"), "rb") as f:
            self.assertEqual(f.read(), b"file13" + b"." * 13)
        self.drv.close(window)
        self.assertTrue(sender.done())
        self.still_answers()

    def test_bad_counts_are_refused_or_reported_and_nothing_overflows(self):
        cases = [
            ([b"0 0 0", b"1 3 C:\\a.txt", b"."], "Protocol error", None),
            ([b"garbage", b"."], "Protocol error", None),
            ([b"0 0 4294967295", b"1 3 C:\\a.txt", b"2 3 C:\\b.txt", b"."],
             "LIST NOT OK\nexpected 4294967295 items, received 2 items", 2),
            ([b"0 0 2147483648", b"1 3 C:\\a.txt", b"."], "LIST NOT OK\nexpected 2147483648 items, received 1 items",
             1),
            ([b"0 0 3", b"1 3 C:\\a.txt", b"3 3 C:\\c.txt", b"-1 3 C:\\d.txt", b"2 99999999999 C:\\e.txt",
              b"2 3", b"2 3 C:\\b.txt", b"."], "LIST NOT OK\nexpected 3 items, received 2 items", 2),
        ]
        for lines, report, loaded in cases:
            with self.subTest(first=lines[0]):
                sender = RawSender(self.b.port, list_lines=lines)
                window = self.receive_window()
                text = self.report(window)
                if loaded is None:
                    self.assertIn("did not send a file count", text)
                    self.assertTrue(self.drv.gone(window, 20), "a refused list closes the window")
                else:
                    self.assertEqual(text, report)
                    self.assertEqual(self.drv.text(window, 5055), str(loaded))
                    self.drv.close(window)
                    self.assertTrue(self.drv.gone(window, 20))
                self.assertTrue(sender.done())
                if loaded is not None:
                    self.assertIn(b"Veskf: list received OK.\r\n", sender.seen)
        self.still_answers()

    def broken_copy(self, serve, expect):
        """One file whose transfer `serve` breaks; an old file of the same name must
        survive and no temporary file may stay."""
        old = os.path.join(self.copy_to, "localhost", "C_", "keep", "old.txt")
        os.makedirs(os.path.dirname(old), exist_ok=True)
        with open(old, "wb") as f:
            f.write(b"the old contents")
        sender = RawSender(self.b.port, [(100000, b"C:\\keep\\old.txt")], serve=serve)
        window = self.receive_window()
        texts = self.copy(window)
        self.assertTrue(any(expect in t for t in texts), texts)
        self.assertIn("The file was NOT copied", texts)
        with open(old, "rb") as f:
            self.assertEqual(f.read(), b"the old contents")
        self.assertEqual(self.written()[0], ["localhost/C_/keep/old.txt"], "temporary file left behind")
        self.drv.close(window)
        self.assertTrue(sender.done())
        self.still_answers()

    def test_connection_closed_mid_file_keeps_the_old_file(self):
        stalled, answered = threading.Event(), threading.Event()

        def serve(number, conn):
            conn.sendall(b"y" * 40000)
            stalled.set()
            answered.wait(60)  # the copy takes other calls while this one hangs
            conn.shutdown(socket.SHUT_RDWR)
            conn.close()

        def call_meanwhile():
            stalled.wait(60)
            vb.peer_message(self.b.port, "are you busy?")
            answered.set()

        helper = threading.Thread(target=call_meanwhile, daemon=True)
        helper.start()
        self.broken_copy(serve, "Network error while receiving file")
        helper.join(30)
        self.assertTrue(answered.is_set(), "a message was taken during the stalled transfer")

    def test_connection_reset_mid_file_keeps_the_old_file(self):
        def serve(number, conn):
            conn.sendall(b"y" * 40000)
            reset_close(conn)
        self.broken_copy(serve, "Network error while receiving file")

    def test_wrong_end_mark_keeps_the_old_file(self):
        def serve(number, conn):
            conn.sendall(b"z" * 100000 + b"X.\r\n")
        self.broken_copy(serve, "X.\r")

    def test_copy_to_below_a_plain_file_is_reported_in_words_and_leaves_nothing_behind(self):
        blocker = os.path.join(self.folder, "plain")
        with open(blocker, "wb") as f:
            f.write(b"I am a file")
        self.before.add("plain")
        self.addCleanup(os.remove, blocker)
        sender = RawSender(self.b.port, [(4, b"C:\\x\\a.txt")])
        window = self.receive_window()
        self.drv.set_text(window, RECV_FOLDER, vb.z_path(blocker) + "\\inner\\")
        texts = self.copy(window)
        self.assertEqual(len(texts), 1, texts)
        self.assertTrue(texts[0].startswith("FAILED creating directory\n"), texts)
        self.assertNotIn("Success", texts[0])
        self.assertNotIn(b"Veskf: send file 1 now.\r\n", sender.seen, "a file that cannot be stored is not asked for")
        with open(blocker, "rb") as f:
            self.assertEqual(f.read(), b"I am a file")
        self.assertEqual(self.written(), ([], set()))
        self.drv.close(window)
        self.assertTrue(sender.done())
        self.still_answers()

    def answers_while_loading(self, window, until):
        """Asks the window for a text again and again until `until()`; the slowest answer
        beyond the driver's own start-up, which the quickest one measures."""
        times = []
        deadline = time.monotonic() + 120
        while not until() and time.monotonic() < deadline:
            t = time.monotonic()
            self.drv.text(window, RECV_COUNT)
            times.append(time.monotonic() - t)
        self.assertTrue(until(), "the list was loaded in time")
        return max(times) - min(times) if times else 0.0

    def test_hostile_trees_are_bounded_and_the_window_answers_throughout(self):
        deep = b"\\".join([b"a"] * 20000) + b"\\f.txt"
        wide = [b"%d 1 x%d\\" % (i + 3, i) + b"\\".join([b"b"] * 500) for i in range(3000)]
        lines = [b"0 0 3002", b"1 1 " + deep, b"2 1 C:\\before\\good.txt"] + wide + [b"."]
        sender = RawSender(self.b.port, list_lines=lines)
        sender.contents = {2: b"g"}
        window = self.receive_window()
        slowest = self.answers_while_loading(window, lambda: self.our_report(window) is not None)
        self.bench.shot("bounded-tree")
        text = self.report(window)
        self.assertRegex(text, r"^\d+ file\(s\) of the list were left out:")
        self.assertIn("(longer than a list line may be)", text)
        self.assertIn("(the list has too many folders and files)", text)
        self.assertLess(slowest, 0.5, "the window answered within half a second while the list loaded")
        self.assertIn("good.txt", [t for _, _, t in self.drv.items(window, RECV_TREE)], "the good entry is listed")
        self.drv.close(window)
        self.assertTrue(self.drv.gone(window, 20), "the window closes")
        self.assertTrue(sender.done())
        self.still_answers()

    def test_names_differing_only_in_case_are_both_kept(self):
        sender = RawSender(self.b.port, [(1, b"C:\\d\\File.txt"), (1, b"C:\\d\\file.txt"), (1, b"C:\\d\\a."),
                                         (1, b"C:\\d\\a")])
        sender.contents = {1: b"1", 2: b"2", 3: b"3", 4: b"4"}
        window = self.receive_window()
        text = self.report(window)
        self.assertIn('file.txt as "file (2).txt"', text)
        self.assertIn('a. as "a (2)"', text)
        self.assertEqual(self.copy(window), [])
        root = os.path.join(self.copy_to, "localhost", "C_", "d")
        got = {n: open(os.path.join(root, n), "rb").read() for n in os.listdir(root)}
        self.assertEqual(got, {"File.txt": b"1", "file (2).txt": b"2", "a (2)": b"3", "a": b"4"})
        self.drv.close(window)
        self.assertTrue(sender.done())

    def test_long_paths_arrive_and_a_name_no_file_system_holds_is_refused(self):
        base = len(vb.z_path(self.copy_to)) + len("\\localhost\\C_\\")
        to_257 = b"C:\\" + b"p" * (257 - base - len("\\t.txt")) + b"\\t.txt"
        long_300 = b"C:\\" + b"\\".join([b"q" * 29] * 10) + b"\\three hundred.txt"
        wide = b"C:\\" + b"w" * 260 + b"\\wide.txt"
        entries = [(3, to_257), (3, long_300), (3, wide), (3, b"C:\\zz\\after.txt")]
        sender = RawSender(self.b.port, entries)
        sender.contents = {1: b"257", 2: b"300", 3: b"wid", 4: b"aft"}
        window = self.receive_window()
        texts = self.copy(window)
        self.assertEqual(texts, [])
        texts.append(self.report(window))  # the refusals are told once the pass has ended
        self.assertTrue(texts[0].startswith("1 file(s) were NOT copied: below"), texts)
        self.assertIn("longer than any file system holds", texts[0])
        self.assertIn("wide.txt", texts[0])
        inside, outside = self.written()
        self.assertEqual(outside, set())
        expect = {"localhost/" + p.decode().replace("\\", "/").replace("C:", "C_") for p in (to_257, long_300,
                                                                                             b"C:\\zz\\after.txt")}
        self.assertEqual(set(inside), expect)
        self.assertTrue(any(len(vb.z_path(os.path.join(self.copy_to, p))) > 300 for p in inside))
        self.drv.close(window)
        self.assertTrue(sender.done())

    def test_window_closes_when_the_sender_hangs_up_before_anyone_looks(self):
        self.start_b({"FileRing": "0", "FileFlash": "0", "AutoList": "0"})
        sender = RawSender(self.b.port, hang_up=True)
        self.assertTrue(sender.done())
        poll(lambda: self.drv.find(prefix="!!! mallory@", has_control=RECV_TREE, timeout=0.5) is None, 20,
             "the receive window to close by itself")
        self.assertIsNone(sender.error)
        self.still_answers()

    def test_window_nobody_touches_closes_after_the_file_timeout(self):
        self.start_b({"FileRing": "0", "FileFlash": "0", "AutoList": "0", "FileTimeout": "2"})
        sender = RawSender(self.b.port, [(3, b"C:\\a")])
        window = self.receive_window()
        self.assertTrue(self.drv.gone(window, 20), "the idle window closes itself")
        self.assertTrue(sender.done(), "and hangs up")
        self.assertEqual(self.written(), ([], set()))


if __name__ == "__main__":
    vb.main()
