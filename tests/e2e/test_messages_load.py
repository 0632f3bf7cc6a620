# ctest: RUN_SERIAL TRUE
"""The messages store under load, against the real copy under Wine: callers filling the
store past its bound, a restart on a big store, a crowd leaving messages at the same
moment, slow bodies (plain and sealed) beside honest callers, a full disk and a reset in
the middle of a body. Judged on the wire (what each caller is told), in the messages file and its
archive (every acknowledged message exactly once, nothing else) and from /proc.

Sizes are small enough for two cores. With VESK_FLOOD_SIZE of 1000 or more (the flood
suite's variable, at the full crowd) they are the full ones: 32 callers filling the
default bound of 64 MB, a 200 MB store, 200 callers at once, more slow sealed callers than
the copy has answering threads."""
# ctest: TIMEOUT 900

import glob
import hashlib
import hmac
import os
import re
import socket
import subprocess
import threading
import time

from cryptography.hazmat.primitives.asymmetric import rsa

import sealed_peer
import vesk_bench as vb
from vesk_bench import poll
from test_flood import GREETING, RECEIVED, SEND_MESSAGE, Line, process_of, reset, status_of

FULL = int(os.environ.get("VESK_FLOOD_SIZE", "200")) >= 1000
FILLERS = 32 if FULL else 8
BOUND_MB = 64 if FULL else 1
BIG_STORE_MB = 200 if FULL else 20
AT_ONCE = 200 if FULL else 50
SLOW = 100
HONEST = 20
ANSWER_THREADS_MAX = 48
SLOW_SEALED = ANSWER_THREADS_MAX + 12 if FULL else 6

HEADER_PREFIX = b"|- Message        ---------------|"
SEALED_MARK = b"|- received encrypted (no code compared)"
BROKEN_MARK = b"(the caller hung up before the end: this message may be incomplete)"
SHOW_MESSAGES = vb.IDS["IDC_MAIN_MESSAGES"]
MEMORY_LIMIT_KB = 200 * 1024
WM_GETTEXTLENGTH = 0x000E
EM_GETLINECOUNT = 0x00BA
EM_GETFIRSTVISIBLELINE = 0x00CE


def body_of(tag, size):
    """A body of about `size` bytes whose first line names it."""
    first = b"id=" + tag.encode() + b";"
    line = (b"x" * 76) + b"\r\n"
    lines = [first + b"\r\n"]
    total = len(lines[0])
    while total + len(line) <= size:
        lines.append(line)
        total += len(line)
    return b"".join(lines).rstrip(b"\r\n")


def leave(port, tag, body, flags=b"8002", timeout=60):
    """Leaves one message; the copy's last answer (b"" when it said nothing more)."""
    c = Line(port, timeout=timeout)
    try:
        if not c.line(timeout).startswith(GREETING):
            return b""
        c.send(b"Veskc 0002 " + flags + b" " + tag.encode() + b"\r\n")
        if c.line(timeout) != SEND_MESSAGE:
            return b""
        c.send(body + b"\r\n.\r\n")
        return c.line(timeout)
    except OSError:
        return b""
    finally:
        c.close()


class SealedCaller(Line):
    """A caller that names the sealed bit (a message call between two copies) and seals
    what it sends, written from the wire format: the offer right after the call line, the
    answer, then records both ways."""

    key = None  # one RSA key for every caller of the test: each call has a secret of its own
    LABEL = b"Vesk sealed call 1\x00"

    def __init__(self, port, name, timeout=30):
        super().__init__(port, timeout)
        if SealedCaller.key is None:
            SealedCaller.key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.records, self.opened = bytearray(), b""
        greeting = self.line(timeout)
        if not greeting.startswith(GREETING):
            raise OSError("no greeting")
        call_line = b"Veskc 0002 c002 " + name.encode() + b"\r\n"
        modulus = SealedCaller.key.public_key().public_numbers().n.to_bytes(256, "big")
        offer = b"\x01" + modulus + os.urandom(32)
        self.send(call_line + offer)
        answer = self.exactly(sealed_peer.ANSWER, timeout)
        secret = SealedCaller.key.decrypt(answer[1:257], sealed_peer.OAEP)
        lines = sealed_peer.lines_digest(greeting, call_line)
        transcript = hashlib.sha256(self.LABEL + lines + offer + answer).digest()
        prk = hmac.new(transcript, secret, hashlib.sha256).digest()
        k = {name: sealed_peer.expand(prk, name, n) for name, n in
             (("offerer key", 32), ("offerer iv", 12), ("answerer key", 32), ("answerer iv", 12))}
        self.out = sealed_peer.Direction(k["offerer key"], k["offerer iv"])
        self.into = sealed_peer.Direction(k["answerer key"], k["answerer iv"])

    def exactly(self, n, timeout):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < n and time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            piece = self.sock.recv(4096)
            if not piece:
                break
            self.buffer += piece
        got, self.buffer = self.buffer[:n], self.buffer[n:]
        return got

    def say(self, text):
        self.send(self.out.seal(text))

    def heard(self, timeout=30):
        """The next line the copy sends, opened from its records (b"" when none came)."""
        deadline = time.monotonic() + timeout
        while True:
            self.records += self.buffer
            self.buffer = b""
            for text in self.into.open_all(self.records):
                self.opened += text
            if b"\n" in self.opened or time.monotonic() >= deadline:
                break
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                piece = self.sock.recv(4096)
            except OSError:
                break
            if not piece:
                break
            self.buffer += piece
        head, sep, rest = self.opened.partition(b"\n")
        self.opened = rest
        return head + sep if sep else b""


def entries(*paths):
    """The entries of messages files as (caller text of the header, body)."""
    found = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:  # nothing stored yet
            continue
        at = data.find(HEADER_PREFIX)
        while at != -1:
            assert at == 0 or data[at - 2:at] == b"\r\n", "a header inside a line at %d of %s" % (at, path)
            line_end = data.index(b"\r\n", at)
            following = data.find(b"\r\n" + HEADER_PREFIX, line_end)
            end = len(data) if following == -1 else following + 2
            found.append((data[at:line_end], data[line_end + 2:end]))
            at = -1 if following == -1 else following + 2
    return found


def kept_body(stored):
    """The body as sent: the store ends each entry with the line end after its text
    and one of its own."""
    assert stored.endswith(b"\r\n\r\n"), stored[-80:]
    return stored[:-4]


def tag_of(body):
    first = body.split(b"\r\n", 1)[0]
    return first[3:-1].decode() if first.startswith(b"id=") and first.endswith(b";") else None


def big_store(path, megabytes):
    """A store of `megabytes` written in the file's own format: entries of 4 KB."""
    body = b"\r\n".join([b"an older message " + b"o" * 60] * 52)
    with open(path, "wb") as f:
        written, n = 0, 0
        while written < megabytes * 1024 * 1024:
            entry = (b"|- Message        ---------------| 24/05/01 12:%02d:%02d 127.0.0.1       old%d@host\r\n" %
                     (n // 60 % 60, n % 60, n) + b"id=old%d;\r\n" % n + body + b"\r\n\r\n")
            f.write(entry)
            written += len(entry)
            n += 1
    return n


def greeted(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.settimeout(1)
            return s.recv(64).startswith(GREETING)
    except OSError:
        return False


class MessagesLoad(vb.VeskCase):

    def copy_with(self, name, ini=None, **settings):
        values = {"ServerFlash": "0", "ServerRing": "0", "MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0"}
        values.update(settings)
        copy = self.bench.start(name, ini=ini, settings=None if ini else values)
        copy.main_window()
        return copy

    def folder(self, name):
        return os.path.join(self.bench.tmp, name)

    def count_in_caption(self, copy):
        return self.drv.text(copy.main_window()).rsplit("/", 1)[1].lstrip("+")

    def lines_in_view(self, window, edit):
        """The pane's lines from the first one in view to its last, and whether its last
        line is in view (a pane of the fixed font shows a line in less than 20 pixels)."""
        first = self.drv.send(edit, EM_GETFIRSTVISIBLELINE)
        count = self.drv.send(edit, EM_GETLINECOUNT)
        rect = self.drv.rect(window, 1)
        end_in_view = count - first <= (rect["bottom"] - rect["top"]) // 8
        return self.drv.lines(window, 1, first, min(count - first, 400)), end_in_view

    def assert_newest_in_view(self, window, edit, text):
        """The pane shows its end with a page of messages above it, `text` among them."""
        def shown():
            lines, end_in_view = self.lines_in_view(window, edit)
            return end_in_view and sum(1 for l in lines if l.strip()) >= 20 and any(text in l for l in lines)
        poll(shown, 5, "the newest messages in view (%r among them)" % text)

    def assert_each_once(self, stored, sent):
        """`stored` (tag -> bodies) holds each of `sent` (tag -> body) exactly once, as
        it was sent, and nothing else."""
        self.assertEqual(sorted(stored), sorted(sent), "the stored messages are the acknowledged ones")
        for tag, bodies in stored.items():
            self.assertEqual(len(bodies), 1, "message %s stored %d times" % (tag, len(bodies)))
            self.assertEqual(bodies[0], sent[tag], "message %s stored other than sent" % tag)

    def stored_by_tag(self, *paths):
        found = {}
        for _, body in entries(*paths):
            found.setdefault(tag_of(kept_body(body)), []).append(kept_body(body))
        return found

    def test_callers_past_the_bound_archive_and_every_message_is_kept_once(self):
        copy = self.copy_with("bound", MesgMax=str(BOUND_MB))
        pid = process_of(copy)
        folder = self.folder("bound")
        per_caller = (BOUND_MB * 1024 * 1024 * 3 // 2) // (32 * 1024) // FILLERS + 1
        sent, lost, lock = {}, [], threading.Lock()

        def caller(k):
            for i in range(per_caller):
                tag = "f%d-%d" % (k, i)
                body = body_of(tag, 32 * 1024 - 200)
                answer = leave(copy.port, tag, body)
                with lock:
                    if answer == RECEIVED:
                        sent[tag] = body
                    else:
                        lost.append((tag, answer))
        workers = [threading.Thread(target=caller, args=(k,)) for k in range(FILLERS)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        self.assertEqual(lost, [], "messages not acknowledged")
        self.assertTrue(copy.running(), "the copy ended")
        self.assertTrue(self.drv.text(copy.main_window()).startswith("Vesk:"), "the main window answers")
        archives = glob.glob(os.path.join(folder, "Vesk-*.vem"))
        self.assertEqual(len(archives), 1, "one dated archive beside the store")
        store = os.path.join(folder, "Vesk.vem")
        self.assertLessEqual(os.path.getsize(store), BOUND_MB * 1024 * 1024 + 64 * 1024, "the store keeps its bound")
        self.assert_each_once(self.stored_by_tag(archives[0], store), sent)
        rss, threads = status_of(pid)
        print("%d messages of 32 KB by %d callers: store %d bytes, archive %d bytes, %d kB resident, %d threads" %
              (len(sent), FILLERS, os.path.getsize(store), os.path.getsize(archives[0]), rss, threads))
        self.assertLess(rss, MEMORY_LIMIT_KB)
        vb.peer_message(copy.port, "after the archiving", name="last")

    def test_a_restart_on_a_big_store_greets_and_shows_its_messages_at_once(self):
        folder = self.folder("big")
        ini = self.bench.make_ini("big", {"MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0",
                                          "MesgMax": str(BIG_STORE_MB * 2)})
        count = big_store(os.path.join(folder, "Vesk.vem"), BIG_STORE_MB)
        port = vb.free_port()
        began = time.monotonic()
        copy = self.bench.start("big", port=port, ini=ini)
        poll(lambda: greeted(port), 2, "a greeting within 2 s of the start on a %d MB store" % BIG_STORE_MB,
             interval=0.02)
        greeting = time.monotonic() - began
        main = copy.main_window()
        poll(lambda: self.count_in_caption(copy) == str(count), 60, "the %d stored messages counted" % count)

        # The driver's own start is not the window's: measure it on a window that is there.
        t = time.monotonic()
        self.assertEqual(self.drv.find(prefix="Vesk:%d " % port, cls="#32770", timeout=1), main)
        driver = time.monotonic() - t
        self.drv.command(main, SHOW_MESSAGES)
        t = time.monotonic()
        window = self.drv.find(caption="Vesk Messages", visible=True, timeout=5)
        shown = max(0.0, time.monotonic() - t - driver)
        self.assertIsNotNone(window, "the Messages window did not show")
        print("%d MB store of %d messages: greeting %.2f s after the start, Messages window %.2f s" %
              (BIG_STORE_MB, count, greeting, shown))
        self.assertLess(shown, 1.0, "the Messages window within 1 s")
        # The pane holds the newest page, from an entry on (the driver reads its first 32 KB).
        pane = self.drv.text(window, 1)
        self.assertTrue(pane.startswith(HEADER_PREFIX.decode()), "the pane begins at an entry")
        first = int(pane.split("id=old", 1)[1].split(";", 1)[0])
        self.assertGreater(first, count - 40, "the pane begins within the newest entries, at %d" % first)
        edit = next(w["handle"] for w in self.drv.children(window) if w["id"] == 1)
        length = self.drv.send(edit, WM_GETTEXTLENGTH)
        self.assertGreater(length, 60 * 1024)
        self.assertLess(length, 512 * 1024, "the window shows pages, not the whole store")
        # What the user sees: the end of the newest page, not an empty pane scrolled past it.
        self.assert_newest_in_view(window, edit, "an older message")
        self.bench.shot("big-store")
        vb.peer_message(copy.port, "one more on the big store", name="new")
        poll(lambda: self.drv.send(edit, WM_GETTEXTLENGTH) > length, 20, "the new message in the window")
        self.assert_newest_in_view(window, edit, "one more on the big store")
        self.bench.shot("big-store-new-message")

    def test_a_crowd_leaving_messages_at_once_is_acknowledged_and_stored_once(self):
        copy = self.copy_with("crowd")
        start = threading.Barrier(AT_ONCE, timeout=120)
        answers, lock = {}, threading.Lock()
        bodies = {"c%d" % k: body_of("c%d" % k, 300 + 7 * k) for k in range(AT_ONCE)}

        def caller(tag):
            answer = b""
            try:
                c = Line(copy.port, timeout=120)
                if c.line(120).startswith(GREETING):
                    start.wait()
                    c.send(b"Veskc 0002 8002 " + tag.encode() + b"\r\n")
                    if c.line(120) == SEND_MESSAGE:
                        c.send(bodies[tag] + b"\r\n.\r\n")
                        answer = c.line(120)
                c.close()
            except (OSError, threading.BrokenBarrierError):
                pass
            with lock:
                answers[tag] = answer
        workers = [threading.Thread(target=caller, args=(tag,)) for tag in bodies]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        refused = sorted(tag for tag, answer in answers.items() if answer != RECEIVED)
        self.assertEqual(refused, [], "callers of the crowd not acknowledged")
        self.assert_each_once(self.stored_by_tag(os.path.join(self.folder("crowd"), "Vesk.vem")), bodies)
        poll(lambda: self.count_in_caption(copy) == str(AT_ONCE), 20, "the caption counting the crowd")

    def test_slow_bodies_do_not_keep_honest_callers_out(self):
        copy = self.copy_with("slow")
        slow = []
        for k in range(SLOW):
            c = Line(copy.port)
            self.assertTrue(c.line().startswith(GREETING))
            c.send(b"Veskc 0002 2 slow%d\r\n" % k)  # a person: the longest limits
            self.assertEqual(c.line(), SEND_MESSAGE)
            c.send(b"s")
            slow.append(c)
        stop = threading.Event()

        def trickle():  # a byte every few seconds from each
            while not stop.wait(2):
                for c in slow:
                    try:
                        c.send(b"s")
                    except OSError:
                        pass
        trickler = threading.Thread(target=trickle)
        trickler.start()
        try:
            sent, answers, lock = {}, {}, threading.Lock()

            def honest(k):
                tag = "h%d" % k
                body = body_of(tag, 2000)
                answer = leave(copy.port, tag, body, timeout=30)
                with lock:
                    sent[tag], answers[tag] = body, answer
            began = time.monotonic()
            workers = [threading.Thread(target=honest, args=(k,)) for k in range(HONEST)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
            took = time.monotonic() - began
            self.assertEqual(sorted(t for t, a in answers.items() if a != RECEIVED), [],
                             "honest callers not acknowledged beside %d slow bodies" % SLOW)
            print("%d honest messages beside %d slow bodies: %.1f s" % (HONEST, SLOW, took))
        finally:
            stop.set()
            trickler.join()
        for c in slow:
            reset(c.sock)
        store = os.path.join(self.folder("slow"), "Vesk.vem")

        def all_kept():
            return len(entries(store)) == HONEST + SLOW
        poll(all_kept, 60, "every slow body kept, marked, once its caller hung up")
        honest_found, slow_found = {}, {}
        for header, body in entries(store):
            body = kept_body(body)
            if tag_of(body):
                honest_found.setdefault(tag_of(body), []).append(body)
            else:
                self.assertRegex(body, rb"^s+\r\n" + re.escape(BROKEN_MARK) + rb"$")
                caller = header.split()[-1].split(b"@")[0]
                slow_found[caller] = slow_found.get(caller, 0) + 1
        self.assert_each_once(honest_found, sent)
        self.assertEqual(slow_found, {b"slow%d" % k: 1 for k in range(SLOW)})

    def test_slow_sealed_callers_do_not_keep_honest_callers_out(self):
        """Callers that name the sealed bit, send their offer and then a line now and then
        wait in the greeter, not on answering threads: honest callers, sealed and plain,
        leave their messages meanwhile."""
        copy = self.copy_with("sealed")
        slow, slow_lock = [], threading.Lock()
        stop = threading.Event()

        def trickle():  # a line every few seconds from each, from its prompt on: within every line's limit
            while not stop.wait(2):
                with slow_lock:
                    callers = list(slow)
                for c in callers:
                    try:
                        c.say(b"s\r\n")
                    except OSError:
                        pass
        trickler = threading.Thread(target=trickle)
        trickler.start()
        try:
            for k in range(SLOW_SEALED):
                try:
                    c = SealedCaller(copy.port, "slow%d" % k)
                except OSError as e:
                    self.fail("slow sealed caller %d not answered (%s): the slow ones hold the threads" % (k, e))
                self.assertEqual(c.heard(), SEND_MESSAGE, "the prompt of slow caller %d, sealed" % k)
                c.say(b"s\r\n")
                with slow_lock:
                    slow.append(c)
            sent, answers, lock = {}, {}, threading.Lock()

            def honest(k):
                tag = "h%d" % k
                body = body_of(tag, 2000)
                answer = b""
                if k % 2:
                    answer = leave(copy.port, tag, body, timeout=30)
                else:
                    try:
                        c = SealedCaller(copy.port, tag)
                        if c.heard() == SEND_MESSAGE:
                            c.say(body + b"\r\n.\r\n")
                            answer = c.heard()
                        c.close()
                    except OSError:
                        pass
                with lock:
                    sent[tag], answers[tag] = body, answer
            began = time.monotonic()
            workers = [threading.Thread(target=honest, args=(k,)) for k in range(HONEST)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
            took = time.monotonic() - began
            self.assertEqual(sorted(t for t, a in answers.items() if a != RECEIVED), [],
                             "honest callers not acknowledged beside %d slow sealed callers" % SLOW_SEALED)
            print("%d honest messages beside %d slow sealed callers: %.1f s" % (HONEST, SLOW_SEALED, took))
        finally:
            stop.set()
            trickler.join()
        for c in slow:
            reset(c.sock)
        store = os.path.join(self.folder("sealed"), "Vesk.vem")
        poll(lambda: len(entries(store)) == HONEST + SLOW_SEALED, 60,
             "every slow sealed body kept, marked, once its caller hung up")
        honest_found, slow_found = {}, {}
        for header, body in entries(store):
            body = kept_body(body)
            sealed = body.startswith(SEALED_MARK + b"\r\n")
            text = body[len(SEALED_MARK) + 2:] if sealed else body
            if tag_of(text):
                self.assertEqual(sealed, tag_of(text) in ("h%d" % k for k in range(0, HONEST, 2)),
                                 "only the sealed honest callers' messages are marked encrypted")
                honest_found.setdefault(tag_of(text), []).append(text)
            else:
                self.assertTrue(sealed, "a slow sealed body marked encrypted")
                self.assertRegex(text, rb"^(s\r\n)+" + re.escape(BROKEN_MARK) + rb"$")
                caller = header.split()[-1].split(b"@")[0]
                slow_found[caller] = slow_found.get(caller, 0) + 1
        self.assert_each_once(honest_found, sent)
        self.assertEqual(slow_found, {b"slow%d" % k: 1 for k in range(SLOW_SEALED)})

    def test_a_full_disk_loses_no_acknowledged_message_and_the_counts_stay_exact(self):
        disk = os.path.join(self.folder("full"), "disk")
        os.makedirs(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            self.skipTest("cannot mount a small tmpfs here (not root?)")
        self.addCleanup(lambda: subprocess.run(["umount", "-l", disk]))
        filler = os.path.join(disk, "filler")
        with open(filler, "wb") as f:
            f.write(b"\0" * (1024 * 1024 - 200 * 1024))
        ini = self.bench.make_ini("full", {"MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0",
                                           "MesgFil": vb.z_path(os.path.join(disk, "Vesk.vem"))})
        port = vb.free_port()
        copy = self.bench.start("full", port=port, ini=ini)
        copy.main_window()
        sent, refused, n = {}, [], 0

        def one():
            nonlocal n
            tag = "d%d" % n
            n += 1
            body = body_of(tag, 30 * 1024)
            if leave(port, tag, body) == RECEIVED:
                sent[tag] = body
            else:
                refused.append(tag)
        while not refused and n < 40:
            one()
        self.assertTrue(refused, "the disk never filled")
        for _ in range(3):
            one()
        acknowledged_when_full = len(sent)
        os.remove(filler)
        for _ in range(5):
            one()
        self.assertEqual(len(sent), acknowledged_when_full + 5, "messages after room was made again")
        print("full disk: %d acknowledged, %d refused" % (len(sent), len(refused)))
        store = os.path.join(disk, "Vesk.vem")
        self.assert_each_once(self.stored_by_tag(store), sent)
        poll(lambda: self.count_in_caption(copy) == str(len(sent)), 20, "the caption counting the kept messages")
        self.assertTrue(copy.running())

        copy.kill()  # ended hard: closing would ask about the unread messages
        copy = self.bench.start("full", port=port, ini=ini)
        copy.main_window()
        poll(lambda: self.count_in_caption(copy) == str(len(sent)), 30, "the count after the reload")
        copy.kill()

    def test_a_caller_gone_mid_body_leaves_a_marked_entry_and_hears_no_ok(self):
        copy = self.copy_with("gone")
        store = os.path.join(self.folder("gone"), "Vesk.vem")
        cases = [("reset", reset), ("half-close", lambda s: s.shutdown(socket.SHUT_WR))]
        for name, end in cases:
            c = Line(copy.port)
            c.line()
            c.send(b"Veskc 0002 8002 " + name.encode() + b"\r\n")
            self.assertEqual(c.line(), SEND_MESSAGE)
            c.send(b"first line of " + name.encode() + b"\r\nand half a li")
            end(c.sock)
            if name == "half-close":
                told = b""
                c.sock.settimeout(20)
                try:
                    while True:
                        piece = c.sock.recv(4096)
                        if not piece:
                            break
                        told += piece
                except OSError:
                    pass
                self.assertNotIn(b"received OK", told, "a cut body acknowledged")
            c.close()
            want = b"first line of " + name.encode() + b"\r\nand half a li\r\n" + BROKEN_MARK
            poll(lambda: any(kept_body(b) == want for _, b in entries(store)), 20, "the marked entry of the " + name)
        self.assertEqual(len(entries(store)), len(cases), "one entry for each")
        self.assertEqual(self.count_in_caption(copy), str(len(cases)))


if __name__ == "__main__":
    vb.main()
