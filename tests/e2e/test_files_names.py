# Its chat and open-connection windows must not meet other suites' ones: run alone.
# ctest: RUN_SERIAL TRUE
"""Names beyond the code page under Wine: between two copies that both resume, a folder
with Cyrillic and accented names dropped on a chat arrives byte-identical under its own
names (checked on the Linux disk); a receiver that speaks today's lines gets the code
page's bytes, and the sender names what it left out."""

import os
import socket
import threading

import vesk_bench as vb
from vesk_bench import poll

import test_files  # its TestCase stays out of this module, so that its tests do not run twice
from test_files import (IDC_MAIN_TALK, QUIET, RECV_COPY, RECV_GUIDE, RECV_LIST, RECV_TREE, REPORT_TEXT, SEND_AVAILABLE,
                        SEND_SENT, SEND_STATUS, TALK_STATUS, TALK_TEXT, TALK_TO)

REPORT_OH = vb.IDS["IDC_REPORT_OH"]
CMD_SEND_FILES = vb.IDS["CMD_SEND_FILES"]
FILE_NAME_BOX = 0x47C  # the open-file picker's file name (cmb13)
IDOK = 1

FILES = {
    "Грюсс/Отчёт за март.txt": "отчёт\r\n".encode("utf-8") * 50,
    "Грюсс/ж.bin": bytes(range(256)) * 300,
    "Grüße café.txt": b"caf\xc3\xa9\r\n",
    "plain.txt": b"plain\r\n",
}


def make_tree(root):
    for rel, data in FILES.items():
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class OlderReceiver:
    """A receiver of today's lines on loopback: greets without the resume bit, asks for
    the list, keeps its bytes, acknowledges and hangs up."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.list = b""
        self.call_line = b""
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.server.settimeout(60)
        conn, _ = self.server.accept()
        with conn:
            conn.settimeout(60)
            f = conn.makefile("rb")
            conn.sendall(b"Veskd 0002 81bf bob\r\n")
            self.call_line = f.readline()
            conn.sendall(b"Veskf: send list now (#,name).\r\n")
            while True:
                line = f.readline()
                if not line or line == b".\r\n":
                    break
                self.list += line
            conn.sendall(b"Veskf: list received OK.\r\n")
            f.close()

    def close(self):
        self.server.close()


class FileNames(vb.VeskCase):

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def reports_of(self, window):
        """Report boxes of the copy that owns `window`: [(handle, text)]."""
        rows = self.drv.windows()
        pid = next(w["pid"] for w in rows if w["handle"] == window)
        found = []
        for w in rows:
            if w["visible"] and w["cls"] == "#32770" and w["pid"] == pid and w["handle"] != window:
                rc, text = self.drv.run("gettext", w["handle"], REPORT_TEXT)
                if rc == 0:
                    found.append((w["handle"], text.rstrip("\n")))
        return found

    def receive_all(self, sender, src, files, shot):
        """B lists and copies what A's `sender` offers; every file of `files` (relative to
        `src`) is on B's disk under its own name with its own bytes."""
        self.assertEqual(self.drv.text(sender, SEND_AVAILABLE), str(len(files)), "every name is offered")
        self.assertEqual(self.reports_of(sender), [], "nothing is left out between copies that resume")
        window = self.drv.find(prefix="!!! Vesk@", has_control=RECV_TREE, visible=True, timeout=60)
        poll(lambda: self.enabled(window, RECV_LIST), 20, "List Files enabled")
        self.drv.click(window, RECV_LIST)
        poll(lambda: self.enabled(window, RECV_COPY), 60, "the list loaded and ticked")
        self.bench.shot(shot)
        self.drv.click(window, RECV_COPY)
        poll(lambda: "finished copying" in self.drv.text(window, RECV_GUIDE), 120, "the copy finished")
        self.assertIn("%d file(s) checked" % len(files), self.drv.text(window, RECV_GUIDE))
        self.assertEqual(self.reports_of(window), [])
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        hosts = os.listdir(copy_to)
        self.assertEqual(len(hosts), 1, hosts)
        parts = vb.z_path(src).split("\\")
        parts[0] = parts[0].replace(":", "_")
        root = os.path.join(copy_to, hosts[0], *parts)
        stored = sorted(os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
                        for d, _, names in os.walk(root) for n in names)
        self.assertEqual(stored, sorted(files), "the names on the disk are the sender's own")
        for rel, data in files.items():
            with open(os.path.join(root, *rel.split("/")), "rb") as f:
                self.assertEqual(f.read(), data, rel)
        poll(lambda: self.drv.text(sender, SEND_SENT) == str(len(files)), 20, "the sender counts every file")
        self.drv.close(window)
        self.assertTrue(self.drv.gone(sender, 30))

    def pair(self):
        a = self.bench.start("a", settings=dict(QUIET, FileShowUser="0"))
        b = self.bench.start("b", settings=dict(QUIET))
        a.main_window()
        b.main_window()
        return a, b

    def test_names_beyond_the_code_page_dropped_on_a_chat_arrive_under_their_own_names(self):
        a, b = self.pair()
        src = os.path.join(self.bench.tmp, "src-names", "tree")
        make_tree(src)
        sender = test_files.Files.drop_on_chat(self, a, b, src)  # as people drop them
        self.receive_all(sender, src, FILES, "names-listed")

    def test_a_file_picked_from_the_chats_menu_keeps_its_name_beyond_the_code_page(self):
        a, b = self.pair()
        src = os.path.join(self.bench.tmp, "src-picked", "tree")
        make_tree(src)
        a_chat = test_files.Files.open_chat(self, a, b)
        self.drv.command(a_chat, CMD_SEND_FILES)
        picker = self.drv.find(caption="Send File(s)", visible=True, timeout=30)
        self.drv.set_text_wide(picker, FILE_NAME_BOX, vb.z_path(src) + "\\Грюсс\\Отчёт за март.txt")
        self.drv.click(picker, IDOK)
        sender = self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)
        picked = {"Отчёт за март.txt": FILES["Грюсс/Отчёт за март.txt"]}
        self.receive_all(sender, os.path.join(src, "Грюсс"), picked, "names-picked")

    def test_a_receiver_of_todays_lines_gets_the_code_page_and_the_sender_names_what_it_left_out(self):
        a = self.bench.start("a", settings=dict(QUIET, FileShowUser="0", FileAutoClose="0"))
        a.main_window()
        src = os.path.join(self.bench.tmp, "src-older", "tree")
        make_tree(src)
        older = OlderReceiver()
        self.addCleanup(older.close)
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % older.port)
        self.drv.set_text(talk, TALK_TEXT, "")
        self.drv.ok("drop", talk, TALK_TEXT, vb.z_path(src))
        self.assertTrue(self.drv.gone(talk, 30))
        sender = self.drv.find(caption="File Transfer", has_control=SEND_STATUS, visible=True, timeout=30)
        # The sender names what it leaves out as soon as it knows the receiver's lines.
        reports = poll(lambda: self.reports_of(sender), 30, "the report of what was left out")
        self.bench.shot("names-left-out")
        text = reports[0][1]
        self.assertTrue(text.startswith("These files are not offered:"), text)
        self.assertEqual(text.count("(name not in this system's code page)"), 2, text)
        self.drv.click(reports[0][0], REPORT_OH)
        older.thread.join(60)
        self.assertFalse(older.thread.is_alive(), "the list did not end")
        self.assertEqual(older.call_line, b"Veskc 0002 8020 Vesk\r\n")
        base = vb.z_path(src).encode("ascii")
        self.assertEqual(older.list,
                         b"0 0 2\r\n1 7 " + base + b"\\Gr\xfc\xdfe caf\xe9.txt\r\n2 7 " + base + b"\\plain.txt\r\n")
        poll(lambda: self.drv.text(sender, SEND_AVAILABLE) == "2", 20, "two files offered")


if __name__ == "__main__":
    vb.main()
