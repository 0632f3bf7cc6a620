# Its open-connection and sending dialogs must not meet other suites' ones: run alone.
# ctest: RUN_SERIAL TRUE
# ctest: TIMEOUT 900
"""A file call that breaks part-way and is placed again, between two copies under Wine
that both resume: a relay between them hangs up at 40% of a file of a few MB (200 MB
with VESK_FILES_BIG=1) inside a small folder tree; the sender's "Send again" offers the
tree once more, the receiver's tree tells what is here already, Copy Files fetches only the rest, and the result is
byte-identical with no partial file left. A raw sender that speaks the resuming lines
with a digest that does not match gets the file refused in words, and the old target
stays. VESK_FILES_BIG=1 adds a 5 GiB sparse file cut and resumed the same way."""

import hashlib
import os
import random
import socket
import threading

import vesk_bench as vb
from vesk_bench import poll
from xfer_relay import XferRelay

IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
REPORT_TEXT = 5022
REPORT_OH = vb.IDS["IDC_REPORT_OH"]
RECV_LIST = 5044
RECV_COPY = 5054
RECV_GUIDE = 5043
RECV_TREE = 5040
SEND_STATUS = 5046
SEND_START = 5050
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0", "FileRing": "0",
         "FileFlash": "0"}
BIG = os.environ.get("VESK_FILES_BIG") == "1"
PARTIAL = ".vesk-partial-"


def make_tree(root, big_size):
    files = {
        "notes.txt": b"first line\r\nsecond line\r\n",
        "sub/small.bin": bytes(range(256)) * 64,
        "sub/deeper/big.bin": random.Random(11).randbytes(big_size),
        "zz last.txt": b"after the big one\r\n",
    }
    for rel, data in files.items():
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


def stored_root(copy_to, src):
    hosts = os.listdir(copy_to)
    assert len(hosts) == 1, hosts
    parts = vb.z_path(src).split("\\")
    parts[0] = parts[0].replace(":", "_")
    return os.path.join(copy_to, hosts[0], *parts)


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 22), b""):
            digest.update(piece)
    return digest.hexdigest()


def partial_files(folder):
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names if n.startswith(PARTIAL)]


class ResumingFiles(vb.VeskCase):

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def pair(self):
        # A calls itself "Vesk", so that B's window is told apart from other suites' ones.
        # The full sizes move in the largest blocks: at the default 1 KB, 5 GiB under Wine
        # takes longer than the suite may.
        blocks = {"FileBufSize": "32767"} if BIG else {}
        a = self.bench.start("a", settings=dict(QUIET, FileShowUser="0", FileAutoClose="0", **blocks))
        b = self.bench.start("b", settings=dict(QUIET, **blocks))
        a.main_window()
        b.main_window()
        return a, b

    def pid_of(self, window):
        return next((w["pid"] for w in self.drv.windows() if w["handle"] == window), None)

    def reports_of(self, windows):
        """Report boxes of the copies that own `windows`: [(handle, text)]."""
        rows = self.drv.windows()
        pids = {w["pid"] for w in rows if w["handle"] in windows}
        found = []
        for w in rows:
            if w["visible"] and w["cls"] == "#32770" and w["pid"] in pids and w["handle"] not in windows:
                rc, text = self.drv.run("gettext", w["handle"], REPORT_TEXT)
                if rc == 0:
                    found.append((w["handle"], text.rstrip("\n")))
        return found

    def dismiss(self, windows, texts):
        for handle, text in self.reports_of(windows):
            texts.append(text)
            self.drv.click(handle, REPORT_OH)
            self.drv.gone(handle, 20)

    def copy_until_finished(self, window, others=()):
        """Presses Copy Files; the reports met until the guide says the copy finished."""
        texts = []
        poll(lambda: self.enabled(window, RECV_COPY), 60, "Copy Files enabled")
        self.drv.click(window, RECV_COPY)

        def finished():
            self.dismiss([window] + list(others), texts)
            return "finished copying" in self.drv.text(window, RECV_GUIDE)

        poll(finished, 600 if BIG else 120, "the copy finished")
        return texts

    def list_files(self, window):
        poll(lambda: self.enabled(window, RECV_LIST), 20, "List Files enabled")
        self.drv.click(window, RECV_LIST)
        poll(lambda: self.enabled(window, RECV_COPY), 60, "the list loaded and ticked")
        return [text for _, _, text in self.drv.items(window, RECV_TREE)]

    def receive_window(self, prefix="!!! Vesk@"):
        window = self.drv.find(prefix=prefix, has_control=RECV_TREE, visible=True, timeout=60)
        self.assertIsNotNone(window, "no receive window")
        return window

    def offer(self, a, port, path):
        """A drops `path` on its open-connection dialog aimed at `port`: A's sending dialog."""
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % port)
        self.drv.set_text(talk, TALK_TEXT, "")
        self.drv.ok("drop", talk, TALK_TEXT, vb.z_path(path))
        self.assertTrue(self.drv.gone(talk, 30))
        return self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)

    def cut_and_offer_again(self, src, files, big_rel, change=None):
        """The first call breaks at 40% of `big_rel`; A's "Send again" (after `change`, if
        any, has touched A's copy) places it again. Returns (relay, number, size, marks of
        the second list, reports of the second copy pass, B's Copy To)."""
        a, b = self.pair()
        relay = XferRelay(b.port)
        self.addCleanup(relay.close)
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        sender = self.offer(a, relay.port, src)
        window = self.receive_window()
        self.list_files(window)
        entries = relay.entries()
        path = next(p for p in entries if p.endswith(big_rel.split("/")[-1]))
        number, size = entries[path]
        self.assertEqual(size, os.path.getsize(os.path.join(src, *big_rel.split("/"))))
        relay.cut_file(number, size * 4 // 10)
        texts = self.copy_until_finished(window, [sender])
        self.bench.shot("%s-cut" % self._testMethodName)
        self.assertTrue(any("NOT copied" in t or "error" in t.lower() for t in texts), texts)
        # The bytes that arrived stay in a hidden file beside the target.
        # Earlier tests of this class may have left partial files of their own below Copy To.
        partial = partial_files(stored_root(copy_to, src))
        self.assertEqual(len(partial), 1, partial)
        big_target = os.path.join(stored_root(copy_to, src), *big_rel.split("/"))
        self.assertEqual(os.path.dirname(partial[0]), os.path.dirname(big_target))
        self.assertFalse(os.path.exists(big_target), "a broken file never takes its target's place")
        kept = os.path.getsize(partial[0])
        self.assertGreater(kept, 0)
        self.assertLessEqual(kept, size * 4 // 10)
        self.drv.close(window)
        self.assertTrue(self.drv.gone(window, 30))
        poll(lambda: self.drv.text(sender, SEND_START) == "Send &again" and self.enabled(sender, SEND_START), 60,
             "Send again offered")
        self.bench.shot("%s-send-again" % self._testMethodName)
        if change:
            change()
        self.drv.click(sender, SEND_START)
        window = self.receive_window()
        marks = self.list_files(window)
        self.bench.shot("%s-marked" % self._testMethodName)
        texts = self.copy_until_finished(window, [sender])
        self.bench.shot("%s-copied" % self._testMethodName)
        guide = self.drv.text(window, RECV_GUIDE)
        self.drv.close(window)
        self.assertTrue(self.drv.gone(window, 30))
        self.first_partial = partial[0]
        return relay, number, size, kept, marks, texts, guide, copy_to

    def check_arrived(self, copy_to, src, files, left=()):
        root = stored_root(copy_to, src)
        for rel, data in files.items():
            with open(os.path.join(root, *rel.split("/")), "rb") as f:
                self.assertEqual(f.read(), data, rel)
        self.assertEqual(partial_files(root), list(left), "a partial file stayed")

    def test_broken_call_placed_again_fetches_only_the_rest(self):
        src = os.path.join(self.bench.tmp, "src-rest", "tree")
        files = make_tree(src, (200 if BIG else 4) * 1024 * 1024 + 4321)
        relay, number, size, kept, marks, texts, guide, copy_to = self.cut_and_offer_again(
            src, files, "sub/deeper/big.bin")
        self.assertEqual(texts, [])
        self.assertIn("big.bin: partly here (%d MB of %d MB)" % (kept >> 20, size >> 20), marks)
        self.assertIn("finished copying", guide)
        served = relay.data_after(number)
        self.assertEqual(len(served), 2, served)
        # The second request asks from what was kept: the rest, its digest line and the end mark.
        self.assertLess(served[1], size - kept + 200)
        self.assertGreaterEqual(served[1], size - kept)
        self.assertLess(served[1], size * 7 // 10, "well under the whole file")
        self.assertIn(b"Veskf: send file %s from %d now.\r\n" % (number, kept), [line for _, line in relay.lines])
        self.check_arrived(copy_to, src, files)

    def test_file_changed_on_the_sender_side_starts_over(self):
        src = os.path.join(self.bench.tmp, "src-changed", "tree")
        files = make_tree(src, 3 * 1024 * 1024 + 99)
        big = os.path.join(src, "sub", "deeper", "big.bin")

        def change():
            data = random.Random(12).randbytes(len(files["sub/deeper/big.bin"]))
            with open(big, "wb") as f:
                f.write(data)
            st = os.stat(big)
            os.utime(big, (st.st_atime, st.st_mtime + 3600))
            files["sub/deeper/big.bin"] = data

        relay, number, size, kept, marks, texts, guide, copy_to = self.cut_and_offer_again(
            src, files, "sub/deeper/big.bin", change)
        self.assertEqual(texts, [])
        self.assertIn("big.bin: new", marks)
        served = relay.data_after(number)
        self.assertEqual(len(served), 2, served)
        self.assertGreaterEqual(served[1], size, "the changed file came whole")
        self.assertIn(b"Veskf: send file %s from 0 now.\r\n" % number, [line for _, line in relay.lines])
        # The older self's partial file is not this file's: it stays until partial files
        # of its age are swept.
        self.check_arrived(copy_to, src, files, [self.first_partial])

    @vb.unittest.skipUnless(BIG, "VESK_FILES_BIG=1 for a 5 GiB sparse file")
    def test_sparse_file_of_5_gib_resumes(self):
        src = os.path.join(self.bench.tmp, "src-sparse", "tree")
        files = make_tree(src, 1000)
        del files["sub/deeper/big.bin"]
        huge = os.path.join(src, "sub", "deeper", "big.bin")
        size = 5 * 1024 ** 3 + 17
        with open(huge, "wb") as f:
            f.truncate(size)
            f.seek(size - 5)
            f.write(b"tail!")
        relay, number, got, kept, marks, texts, guide, copy_to = self.cut_and_offer_again(
            src, files, "sub/deeper/big.bin")
        self.assertEqual(got, size)
        self.assertEqual(texts, [])
        self.assertIn("big.bin: partly here (%d MB of %d MB)" % (kept >> 20, size >> 20), marks)
        self.assertLess(relay.data_after(number)[1], size - kept + 200)
        target = os.path.join(stored_root(copy_to, src), "sub", "deeper", "big.bin")
        self.assertEqual(os.path.getsize(target), size)
        self.assertEqual(file_digest(target), file_digest(huge), "the file arrived whole")
        os.remove(target)
        self.check_arrived(copy_to, src, files)

    def test_raw_sender_with_a_bad_digest_keeps_the_old_target(self):
        b = self.bench.start("b", settings=dict(QUIET, AutoList="1"))
        b.main_window()
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        old = os.path.join(copy_to, "localhost", "C_", "keep", "old.txt")
        os.makedirs(os.path.dirname(old), exist_ok=True)
        with open(old, "wb") as f:
            f.write(b"the old contents")
        seen, errors = [], []
        data = b"n" * 100000

        def speak():
            try:
                with socket.create_connection(("127.0.0.1", b.port), timeout=60) as conn:
                    f = conn.makefile("rb")
                    greeting = f.readline()
                    seen.append(greeting)
                    conn.sendall(b"Veskc 0002 8420 mallory\r\n")
                    seen.append(f.readline())
                    conn.sendall(b"0 0 1\r\n1 %d 1700000000 C:\\keep\\old.txt\r\n.\r\n" % len(data))
                    while True:
                        line = f.readline()
                        seen.append(line)
                        if not line:
                            break
                        if line.startswith(b"Veskf: send file "):
                            conn.sendall(data + b"Veskf: sha256 " + b"0" * 64 + b"\r\n.\r\n")
                    f.close()
            except OSError as e:
                errors.append(e)

        thread = threading.Thread(target=speak, daemon=True)
        thread.start()
        window = self.receive_window("!!! mallory@")
        poll(lambda: self.enabled(window, RECV_COPY), 60, "the list loaded and ticked")
        texts = self.copy_until_finished(window)
        self.bench.shot("damaged")
        thread.join(60)
        self.assertFalse(thread.is_alive())
        self.assertEqual(int(seen[0].split()[2], 16) & 0x0400, 0x0400, seen[0])
        self.assertIn(b"Veskf: send file 1 from 0 now.\r\n", seen)
        self.assertTrue(any(t.startswith("The file arrived damaged and was NOT copied: ") and "old.txt" in t
                            for t in texts), texts)
        with open(old, "rb") as f:
            self.assertEqual(f.read(), b"the old contents")
        self.assertEqual(partial_files(os.path.dirname(old)), [], "the damaged bytes were not kept")
        self.assertIn("finished copying: 0 file(s) checked, 0 complete here already, 1 arrived damaged (NOT copied)",
                      self.drv.text(window, RECV_GUIDE))
        self.drv.close(window)
        self.assertTrue(self.drv.gone(window, 30))


if __name__ == "__main__":
    vb.main()
