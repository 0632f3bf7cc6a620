"""What a newcomer meets in the first minutes, as the README's "First steps" tells it:
a copy whose port is taken says so in plain words and in its caption; a person at a
plain terminal is greeted and sees the chat, and what they typed first shows in it.
The README's two pictures (docs/first-steps-*.png) come from here."""
# ctest: RUN_SERIAL TRUE

import os
import shutil
import socket
import subprocess

import vesk_bench as vb
from vesk_bench import poll

REPORT_TEXT = 422  # the report dialog template's text control is found by its text
WILL_CHAT = b"Veskd: will chat, please wait.\r\n"
READY = b"Veskd: Ready to chat now.\r\n"
README_PORT = 54700
ACCEPTING_CHAT = vb.IDS["IDC_MAIN_AVAILABLE"]
STATUS_LINE = 5264
WM_SETCURSOR, WM_MOUSEMOVE = 0x0020, 0x0200


def readline(sock, timeout=30):
    sock.settimeout(timeout)
    got = b""
    while not got.endswith(b"\n"):
        piece = sock.recv(1)
        if not piece:
            break
        got += piece
    return got


def port_free(port):
    with socket.socket() as probe:
        # As the copy binds: a port left in TIME_WAIT by an earlier run is free.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


class FirstSteps(vb.VeskCase):

    def crop(self, shot, hwnd, name):
        """A picture of one window, cut from a screenshot, for the README."""
        r = self.drv.rect(hwnd)
        out = os.path.join(vb.shots_dir(), "first-steps-%s.png" % name)
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (r["right"] - r["left"], r["bottom"] - r["top"],
                                                                   r["left"], r["top"]), "+repage", out],
                       check=True, timeout=60)
        return out

    def test_port_taken_is_said_in_plain_words_and_in_the_caption(self):
        port = vb.free_port()
        with socket.socket() as taken:
            taken.bind(("0.0.0.0", port))
            taken.listen(1)
            copy = self.bench.start("taken", port=port)
            report = self.drv.find(caption="Vesk Server FATAL error", timeout=30)
            self.assertIsNotNone(report, "no report about the taken port")
            texts = " ".join(c["text"] for c in self.drv.children(report))
            self.assertIn("Port %d is already in use" % port, texts)
            self.assertIn("NOT accepting calls", texts)
            self.assertIn("/p%d" % (port + 1), texts, "how to start on another port")
            main = copy.main_window()
            poll(lambda: self.drv.text(main) == "Vesk:%d 0/0 - not accepting calls" % port, 20,
                 "the caption to say that this copy is not accepting calls")
            # The chat box is greyed, and resting on it says why.
            poll(lambda: self.drv.ok("enabled", main, ACCEPTING_CHAT).strip() == "0", 20, "the chat box greyed")
            box = next(c["handle"] for c in self.drv.children(main) if c["id"] == ACCEPTING_CHAT)
            for _ in range(4):
                self.drv.send(main, WM_SETCURSOR, box, (WM_MOUSEMOVE << 16) | 1)
            self.assertIn("port %d could not be bound" % port, self.drv.text(main, STATUS_LINE))
            self.drv.move(report, 40, 40)
            self.bench.shot("port-taken")
            self.drv.close(report)
            self.assertTrue(self.drv.gone(report, 10))

    def test_terminal_user_is_greeted_and_their_first_line_shows_in_the_chat(self):
        # The README's picture shows the second copy of its first steps, on 54700;
        # on a machine where that port is taken the pictures are not kept.
        port = README_PORT if port_free(README_PORT) else vb.free_port()
        copy = self.bench.start("firststeps", port=port, settings={"ServerRing": "0", "ServerFlash": "0"})
        main = copy.main_window()
        self.drv.move(main, 40, 40)
        poll(lambda: self.drv.text(main) == copy.caption(0, "0"), 20, "the main window")
        main_shot = self.bench.shot("main")
        docs_main = self.crop(main_shot, main, "main")

        with socket.create_connection(("127.0.0.1", copy.port), timeout=30) as user:
            self.assertTrue(readline(user).startswith(b"Veskd 0002 "))
            user.sendall(b"hello from a terminal\r\n")  # no call line: a person typing
            self.assertEqual(readline(user), WILL_CHAT)
            dialog = self.drv.find(cls="#32770", has_control=2002, timeout=30)
            self.assertIsNotNone(dialog, "no incoming-call dialog")
            self.drv.click(dialog, 2000)
            self.assertEqual(readline(user), READY)
            chat = self.drv.find(prefix="<<< ", timeout=30)
            self.assertIsNotNone(chat, "no chat window")
            poll(lambda: "hello from a terminal" in self.drv.text(chat, 1002), 20,
                 "the terminal user's first line in the remote pane")
            user.sendall(b"and this is typed next\r\n")
            self.drv.type(chat, 1000, "Hi! This is Vesk.\n")
            poll(lambda: b"Hi! This is Vesk." in user.recv(4096), 20, "the reply at the terminal")
            poll(lambda: "typed next" in self.drv.text(chat, 1002), 20, "the next line")
            self.drv.move(chat, 40, 300, 480, 320)
            chat_shot = self.bench.shot("chat")
            docs_chat = self.crop(chat_shot, chat, "chat")
        poll(lambda: self.drv.text(chat).startswith("Disconnected "), 20, "the hang-up to show")
        self.drv.close(chat)
        if os.environ.get("VESK_DOCS_PICTURES") and port == README_PORT:
            docs = os.path.join(vb.source_dir(), "docs")
            os.makedirs(docs, exist_ok=True)
            shutil.copy(docs_main, os.path.join(docs, "first-steps-main.png"))
            shutil.copy(docs_chat, os.path.join(docs, "first-steps-chat.png"))


if __name__ == "__main__":
    vb.main()
