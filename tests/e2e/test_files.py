# Its chat and open-connection windows must not meet other suites' ones: run alone.
# ctest: RUN_SERIAL TRUE
"""Files between two copies under Wine, as people send them: A drops a folder tree on
the open-connection dialog and on a chat; B lists it, ticks it and copies it into its
Copy To folder, and every byte arrives."""

import filecmp
import os
import random

import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
BTN_CHAT = 5004
ANSWER_CHAT = 2000
CHAT_LOCAL = 1000
CHAT_REMOTE = 1002
INCOMING_CALLER = 2002
REPORT_TEXT = 5022

RECV_LIST = 5044
RECV_COPY = 5054
RECV_GUIDE = 5043
RECV_TREE = 5040
RECV_COUNT = 5055
RECV_FOLDER = 5073
RECV_STATUS = 5264
SEND_STATUS = 5046
SEND_SENT = 5051
SEND_AVAILABLE = 5047
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0", "FileRing": "0",
         "FileFlash": "0"}


def make_tree(root):
    """The folder a user sends: blanks in names, an empty file, a hidden file, nested and
    empty subfolders and a binary file of several MB."""
    files = {
        "read me.txt": b"hello from A\r\n",
        "empty.dat": b"",
        ".hidden": b"not shown by default\n",
        "docs/plan one.txt": b"step 1\r\nstep 2\r\n" * 100,
        "docs/deep/er/still here.bin": bytes(range(256)) * 40,
        "media/big.bin": random.Random(7).randbytes(5 * 1024 * 1024 + 123),
    }
    for rel, data in files.items():
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "empty folder", "inner"), exist_ok=True)
    return files


def stored_root(copy_to, src):
    """Where B stores A's folder: Copy To, the sender's host, then A's own path with the
    drive colon as "_"."""
    hosts = os.listdir(copy_to)
    assert len(hosts) == 1, hosts
    parts = vb.z_path(src).split("\\")
    parts[0] = parts[0].replace(":", "_")
    return os.path.join(copy_to, hosts[0], *parts)


class Files(vb.VeskCase):

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def pair(self, a_settings=None, b_settings=None):
        # A calls itself "Vesk", so that B's window is told apart from other suites' ones.
        a = self.bench.start("a", settings=dict(QUIET, FileShowUser="0", **(a_settings or {})))
        b = self.bench.start("b", settings=dict(QUIET, **(b_settings or {})))
        a.main_window()
        b.main_window()
        return a, b

    def source(self):
        src = os.path.join(self.bench.tmp, "src-%s" % self._testMethodName, "tree")
        return src, make_tree(src)

    def receive_window(self):
        return self.drv.find(prefix="!!! Vesk@", has_control=RECV_TREE, visible=True, timeout=60)

    def copy_all(self, window):
        """List, keep every file ticked (the default), copy; returns the tree as listed."""
        poll(lambda: self.enabled(window, RECV_LIST), 20, "List Files enabled")
        self.drv.click(window, RECV_LIST)
        poll(lambda: self.enabled(window, RECV_COPY), 60, "the list loaded and ticked")
        listed = self.drv.items(window, RECV_TREE)
        self.bench.shot("%s-listed" % self._testMethodName)
        self.drv.click(window, RECV_COPY)
        poll(lambda: "finished copying" in self.drv.text(window, RECV_GUIDE), 120, "the copy finished")
        return listed

    def check_arrived(self, copy_to, src, files):
        root = stored_root(copy_to, src)
        for rel, data in files.items():
            path = os.path.join(root, *rel.split("/"))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, rel)
        leftovers = [n for _, _, names in os.walk(copy_to) for n in names if n.lower().startswith("vsk")]
        self.assertEqual(leftovers, [], "temporary files left behind")
        self.assertFalse(os.path.exists(os.path.join(root, "empty folder")), "empty folders are not sent")

    def open_chat(self, a, b):
        """A chats with B, who answers: A's chat window."""
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.click(talk, BTN_CHAT)
        ring = self.drv.find(cls="#32770", has_control=INCOMING_CALLER, visible=True, timeout=30)
        self.drv.click(ring, ANSWER_CHAT)
        return self.drv.find(prefix=">>> ", cls="#32770", has_control=CHAT_REMOTE, visible=True, timeout=30)

    def drop_on_chat(self, a, b, src):
        """A chats with B and drops `src` on the chat's edit pane: A's sending dialog."""
        a_chat = Files.open_chat(self, a, b)
        self.drv.ok("drop", a_chat, CHAT_LOCAL, vb.z_path(src))
        return self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)

    def check_sizing(self, window):
        """The window does not shrink below 380 x 245; a larger one gives the tree the room,
        with equal margins and 16 pixels to spare below it."""
        self.drv.move(window, 20, 20, 100, 100)
        r = self.drv.rect(window)
        self.assertGreaterEqual((r["right"] - r["left"], r["bottom"] - r["top"]), (380, 245))
        self.drv.move(window, 20, 20, 700, 600)
        outer, tree = self.drv.rect(window), self.drv.rect(window, RECV_TREE)
        status = self.drv.rect(window, RECV_STATUS)
        self.assertGreater(tree["bottom"] - tree["top"], 300)
        self.assertEqual(status["bottom"] - status["top"], 14)
        self.assertEqual(status["top"] - tree["bottom"], 16 - 14)
        self.assertLess(tree["right"], outer["right"])
        self.bench.shot("resized")

    def test_folder_dropped_on_the_open_connection_dialog_arrives_whole(self):
        a, b = self.pair(b_settings={"LogLevel": "8"})
        src, files = self.source()
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.set_text(talk, TALK_TEXT, "")
        self.drv.ok("drop", talk, TALK_TEXT, vb.z_path(src))
        # The text field was empty: the dialog closes once the sender has its list.
        self.assertTrue(self.drv.gone(talk, 30))
        sender = self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)
        window = self.receive_window()
        listed = self.copy_all(window)
        self.assertEqual(listed[0][0], 0)
        names = [text for _, _, text in listed]
        for name in ("read me.txt", "empty.dat", ".hidden", "plan one.txt", "still here.bin", "big.bin"):
            self.assertIn(name, names)
        self.assertNotIn("empty folder", names)
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        self.check_arrived(copy_to, src, files)
        poll(lambda: self.drv.text(sender, SEND_SENT) == str(len(files)), 20, "the sender counts every file")
        self.assertEqual(self.drv.items(window, RECV_TREE), [], "copied files leave the tree")
        with open(os.path.join(self.bench.tmp, "b", "Vesk.log"), "rb") as f:
            self.assertIn(b"|- FileTransfer   ---------------|", f.read())
        self.check_sizing(window)
        self.assertFalse(self.enabled(window, RECV_COPY))
        self.bench.shot("copied")
        # B closes its window: A sees the hang-up and its dialog closes by itself.
        self.drv.close(window)
        self.assertTrue(self.drv.gone(sender, 30))

    def test_folder_dropped_on_a_chat_reaches_the_partner(self):
        a, b = self.pair()
        src, files = self.source()
        sender = self.drop_on_chat(a, b, src)
        window = self.receive_window()
        self.copy_all(window)
        self.check_arrived(os.path.join(self.bench.tmp, "b", "files"), src, files)
        self.drv.close(window)
        self.assertTrue(self.drv.gone(sender, 30))

    def test_deep_folder_dropped_on_a_chat_arrives_below_copy_to(self):
        """12 levels of 30-character names: the sender's own paths pass 300 characters and
        the targets below Copy To about 400."""
        a, b = self.pair()
        src = os.path.join(self.bench.tmp, "src-deep", "tree")
        deep = os.path.join(src, *["level%02d-" % i + "n" * 22 for i in range(12)])
        files = {}
        for i, name in enumerate(("first.txt", "second file.bin")):
            rel = os.path.relpath(os.path.join(deep, name), src).replace(os.sep, "/")
            files[rel] = bytes([i]) * (1000 + 70000 * i)
            os.makedirs(deep, exist_ok=True)
            with open(os.path.join(deep, name), "wb") as f:
                f.write(files[rel])
        files["top.txt"] = b"top"
        with open(os.path.join(src, "top.txt"), "wb") as f:
            f.write(b"top")
        self.assertGreater(len(vb.z_path(os.path.join(deep, "first.txt"))), 300)
        sender = self.drop_on_chat(a, b, src)
        self.assertEqual(self.drv.text(sender, SEND_AVAILABLE), "3", "every file is offered")
        window = self.receive_window()
        self.copy_all(window)
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        self.check_arrived(copy_to, src, files)
        longest = max(len(vb.z_path(os.path.join(d, n))) for d, _, names in os.walk(copy_to) for n in names)
        self.assertGreater(longest, 380)
        poll(lambda: self.drv.text(sender, SEND_SENT) == "3", 20, "the sender counts every file")
        self.drv.close(window)
        self.assertTrue(self.drv.gone(sender, 30))

    def test_copy_that_takes_no_files_leaves_the_sender_denied(self):
        a, b = self.pair(a_settings={"FileAutoClose": "0"}, b_settings={"ServerGetFile": "0"})
        src, _ = self.source()
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.set_text(talk, TALK_TEXT, "")
        self.drv.ok("drop", talk, TALK_TEXT, vb.z_path(os.path.join(src, "read me.txt")))
        sender = self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)
        poll(lambda: self.drv.text(sender, SEND_STATUS) == "denied", 30, "the status denied")
        self.assertEqual(self.drv.text(sender, SEND_AVAILABLE), "1")
        self.bench.shot("denied")
        self.drv.close(sender)
        self.assertTrue(self.drv.gone(sender, 20))


if __name__ == "__main__":
    vb.main()
