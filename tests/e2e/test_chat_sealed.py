# ctest: RUN_SERIAL TRUE
"""Privacy levels 4 and 5 under Wine: two copies chatting through a relay in
the test that records the wire, changes a byte, or runs the key exchange with
each copy itself; and a copy facing a raw peer that speaks like an older copy."""
import os
import re
import socket
import threading

import sealed_peer
import test_files
import vesk_bench as vb
from vesk_bench import poll

LOCAL = vb.IDS["IDC_CHAT_LOCAL"]
REMOTE = vb.IDS["IDC_CHAT_REMOTE"]
STATUS = vb.IDS["IDC_CHAT_STATUS"]
INCOMING_CALLER = vb.IDS["IDC_CALLER"]
ANSWER_CHAT = vb.IDS["ANSWER_CHAT"]
REPORT_TEXT = vb.IDS["IDC_REPORT_TEXT"]
REPORT_OH = vb.IDS["IDC_REPORT_OH"]
IDC_MAIN_TALK = vb.IDS["IDC_MAIN_TALK"]
TALK_STATUS = vb.IDS["TALK_STATUS"]
TALK_TO = vb.IDS["TALK_TO"]
TALK_TEXT = vb.IDS["TALK_TEXT"]
BTN_CHAT = vb.IDS["BTN_CHAT"]
BTN_MESSAGE = vb.IDS["BTN_MESSAGE"]
BTN_POPNOTE = vb.IDS["BTN_POPNOTE"]
CMD_LEVEL4 = vb.IDS["CMD_LEVEL4"]
CMD_LEVEL5 = vb.IDS["CMD_LEVEL5"]
PASSWORD_FIELD = vb.IDS["IDC_PASSWORD_FIELD"]
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0"}
CODE = re.compile(r"^Level ([45]) \xb7 code (\d{4} \d{4})  $")
TAMPERED = "The text from your partner failed its integrity check: the connection was closed."
DIFFER = "The passwords did not match: the chat stays at its current level."


class SealedChat(vb.VeskCase):
    def status(self, window):
        return self.drv.text(window, STATUS)

    def code(self, window, level):
        m = CODE.match(self.status(window))
        return m.group(2) if m and m.group(1) == str(level) else None

    def wait_code(self, window, level):
        poll(lambda: self.code(window, level), 60, "level %d with a code (the status reads %r)"
             % (level, self.status(window)))
        return self.code(window, level)

    def wait_pane(self, window, text, timeout=20):
        poll(lambda: text in self.drv.text(window, REMOTE).replace("\r\n", "\n").replace("\r", "\n"), timeout,
             "%r in the remote pane" % text)

    def open_chat(self, a, port):
        main = a.main_window()
        self.drv.click(main, IDC_MAIN_TALK)
        dialog = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog)
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1:%d" % port)
        self.drv.set_text(dialog, TALK_TEXT, "")
        self.drv.click(dialog, BTN_CHAT)

    def answer(self):
        dialog = self.drv.find(cls="#32770", has_control=INCOMING_CALLER, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "the copy did not ring")
        self.drv.click(dialog, ANSWER_CHAT)
        self.assertTrue(self.drv.gone(dialog, 15))

    def chat_window(self, prefix):
        w = self.drv.find(prefix=prefix, cls="#32770", has_control=REMOTE, visible=True, timeout=30)
        self.assertIsNotNone(w, "no chat window %r" % prefix)
        return w

    def two_copies(self, mode="record"):
        b = self.bench.start("b", settings=QUIET)
        a = self.bench.start("a", settings=QUIET)
        b.main_window()
        relay = sealed_peer.Relay(b.port, mode)
        self.addCleanup(relay.stop)
        self.open_chat(a, relay.port)
        self.answer()
        a_chat, b_chat = self.chat_window(">>> "), self.chat_window("<<< ")
        self.drv.move(a_chat, 20, 20, 520, 380)
        self.drv.move(b_chat, 560, 20, 520, 380)
        return a_chat, b_chat, relay

    def type_password(self, text):
        prompt = self.drv.find(caption="Password:", cls="#32770", has_control=PASSWORD_FIELD, visible=True,
                               timeout=30)
        self.assertIsNotNone(prompt, "no password prompt")
        self.drv.set_text(prompt, PASSWORD_FIELD, text)
        self.drv.click(prompt, 1)
        self.assertTrue(self.drv.gone(prompt, 15))

    def test_levels_four_and_five_from_either_side_show_one_code_and_hide_the_text(self):
        a_chat, b_chat, relay = self.two_copies()
        self.drv.command(a_chat, CMD_LEVEL4)
        code4 = self.wait_code(a_chat, 4)
        self.assertEqual(self.wait_code(b_chat, 4), code4)
        self.drv.type(a_chat, LOCAL, "the eagle lands at noon\\n")
        self.wait_pane(b_chat, "the eagle lands at noon\n")
        self.drv.type(b_chat, LOCAL, "bring the blue umbrella")
        self.wait_pane(a_chat, "bring the blue umbrella")
        self.bench.shot("level4")

        # F12 shows the record with the level and the code, nothing of the keys.
        pane = next(c["handle"] for c in self.drv.children(a_chat) if c["id"] == LOCAL)
        self.drv.post(pane, 0x0100, 0x7B, 1)  # WM_KEYDOWN, F12
        self.drv.post(pane, 0x0101, 0x7B, 0xC0000001)
        dump = self.drv.find(caption="Debug Info", cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=20)
        self.assertIsNotNone(dump, "no call dump")
        text = self.drv.text(dump, REPORT_TEXT)
        self.assertIn("\nfcnt: 0x00000044\n", text)
        self.assertTrue(text.endswith("\ncode: %s" % code4), text)
        self.drv.click(dump, REPORT_OH)

        # B asks for level 5 on the sealed chat; both type the same password.
        self.drv.command(b_chat, CMD_LEVEL5)
        self.type_password("correct horse")
        self.type_password("correct horse")
        code5 = self.wait_code(b_chat, 5)
        self.assertEqual(self.wait_code(a_chat, 5), code5)
        self.assertNotEqual(code5, code4)
        self.drv.type(b_chat, LOCAL, "\\nsecond secret")
        self.wait_pane(a_chat, "second secret")
        self.drv.type(a_chat, LOCAL, "third secret")
        self.wait_pane(b_chat, "third secret")
        self.bench.shot("level5")
        wire = relay.seen()
        for text in (b"eagle", b"umbrella", b"second secret", b"third secret", b"correct horse"):
            self.assertNotIn(text, wire)

    def test_a_changed_byte_ends_the_chat_with_the_integrity_message(self):
        a_chat, b_chat, relay = self.two_copies("flip")
        self.drv.command(a_chat, CMD_LEVEL4)
        self.wait_code(a_chat, 4)
        self.wait_code(b_chat, 4)
        relay.flip_next = True
        self.drv.type(a_chat, LOCAL, "x")
        poll(lambda: self.status(b_chat) == TAMPERED, 30, "B's integrity message (it reads %r)" % self.status(b_chat))
        poll(lambda: self.drv.text(b_chat).startswith("Disconnected "), 20, "B's chat to end")
        self.assertNotIn("x", self.drv.text(b_chat, REMOTE))
        self.bench.shot("tampered")

    def test_a_man_in_the_middle_shows_two_codes(self):
        a_chat, b_chat, relay = self.two_copies("mitm")
        self.drv.command(a_chat, CMD_LEVEL4)
        code_a, code_b = self.wait_code(a_chat, 4), self.wait_code(b_chat, 4)
        self.assertNotEqual(code_a, code_b)
        # The relay's own view of each leg agrees with each copy: it really is in between.
        self.assertEqual(relay.codes, {"a": code_a, "b": code_b})
        self.drv.type(a_chat, LOCAL, "relayed")
        self.wait_pane(b_chat, "relayed")
        self.bench.shot("mitm-codes")

    def test_a_man_in_the_middle_cannot_finish_level_five(self):
        a_chat, b_chat, relay = self.two_copies("mitm")
        self.drv.command(a_chat, CMD_LEVEL5)
        self.type_password("only we know")
        self.type_password("only we know")
        poll(lambda: self.status(a_chat) == DIFFER and self.status(b_chat) == DIFFER, 60,
             "both told the passwords did not match (%r, %r)" % (self.status(a_chat), self.status(b_chat)))
        self.assertEqual(relay.codes, {})
        # The chat goes on in plain text, as it was.
        self.drv.type(a_chat, LOCAL, "still plain")
        self.wait_pane(b_chat, "still plain")
        self.bench.shot("mitm-level5")

    def test_an_older_peer_gets_the_level_four_request_and_falls_back_to_three(self):
        a = self.bench.start("a", settings=QUIET)
        a.main_window()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        got = {}

        def older_copy():
            conn, _ = listener.accept()
            conn.settimeout(60)
            conn.sendall(b"Veskd 0002 81bf oldie\r\n")
            line = b""
            while not line.endswith(b"\n"):
                line += conn.recv(1)
            got["call"] = line
            conn.sendall(b"Veskd: will chat, please wait.\r\nVeskd: Ready to chat now.\r\n")
            data = b""
            while len(data) < 3:
                data += conn.recv(3 - len(data))
            got["request"] = data
            conn.settimeout(2)  # anything more than the three bytes would come with them
            try:
                got["more"] = conn.recv(100)
            except socket.timeout:
                got["more"] = b""
            conn.sendall(b"\xff\xfd\x83")
            got["conn"] = conn

        peer = threading.Thread(target=older_copy, daemon=True)
        peer.start()
        self.open_chat(a, listener.getsockname()[1])
        a_chat = self.chat_window(">>> ")
        self.drv.command(a_chat, CMD_LEVEL4)
        box = self.drv.find(caption="WARNING", cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=30)
        self.assertIsNotNone(box, "no fall-back warning")
        self.assertIn("Encryption Level 4 is not available", self.drv.text(box, REPORT_TEXT))
        self.drv.click(box, REPORT_OH)
        self.type_password("pw")
        peer.join(timeout=60)
        self.addCleanup(lambda: got.get("conn") and got["conn"].close())
        self.assertRegex(got["call"].decode(), r"^Veskc 0002 8001 \S+\r\n$", "the call line keeps the old flags")
        self.assertEqual((got["request"], got["more"]), (b"\xff\xfb\x84", b""))
        poll(lambda: self.status(a_chat) == "Outgoing Encrypt=Level 3, Incoming Decrypt=Level 0  ", 30,
             "A at level 3 (it reads %r)" % self.status(a_chat))



SEALED_SENT = "Sent encrypted (no code compared)."
SEALED_MARK = "|- received encrypted (no code compared)"
SEALED_CAPTION = " (received encrypted)"
SEALED_PEER = ", encrypted (no code compared)"
RECV_PEER = vb.IDS["IDC_RECV_PEER"]
SEND_PEER = vb.IDS["IDC_SEND_PEER"]


class SealedCalls(vb.VeskCase):
    """A message and a popnote between two copies through a recording relay:
    whole, marked encrypted on both sides, none of their text on the wire;
    the same to a copy that speaks today's lines arrive as today."""

    def place(self, a, port, button, text):
        main = a.main_window()
        self.drv.click(main, IDC_MAIN_TALK)
        dialog = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog)
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1:%d" % port)
        self.drv.set_text(dialog, TALK_TEXT, text)
        self.drv.click(dialog, button)
        return dialog

    def delivery_report(self, shot):
        box = self.drv.find(caption="Vesk Delivery Status", cls="#32770", has_control=REPORT_TEXT, visible=True,
                            timeout=60)
        self.assertIsNotNone(box, "no delivery report")
        text = self.drv.text(box, REPORT_TEXT)
        self.bench.shot(shot)
        self.drv.click(box, REPORT_OH)
        return text

    def note_of(self, suffix):
        def find():
            for w in self.drv.windows():
                if w["cls"] == "Vesk:note" and w["visible"] and w["caption"].endswith(suffix):
                    return w
            return None
        return poll(find, 30, "a note whose caption ends with %r" % suffix)

    def stored(self, copy):
        path = os.path.join(os.path.dirname(copy.ini), "Vesk.vem")

        def read():
            if not os.path.exists(path):
                return None
            with open(path, "rb") as f:
                return f.read().decode("latin-1")
        return poll(read, 30, "the messages file")

    def test_a_message_and_a_popnote_arrive_whole_marked_and_unseen_on_the_wire(self):
        settings = dict(QUIET, MesgPopup="0", MesgFlash="0", MesgRing="0", ClientShowOK="1")
        b = self.bench.start("b", settings=settings)
        a = self.bench.start("a", settings=settings)
        b.main_window()
        message = "sealed message, first line\r\nits second line"
        relay = sealed_peer.Relay(b.port, "record")
        self.addCleanup(relay.stop)
        self.place(a, relay.port, BTN_MESSAGE, message)
        report = self.delivery_report("sealed-message-delivered")
        self.assertIn("Message delivered OK.", report)
        self.assertIn(SEALED_SENT, report)
        stored = poll(lambda: message in self.stored(b) and self.stored(b), 30, "the message stored")
        self.assertRegex(stored, r"\|- Message  .*\r\n" + re.escape(SEALED_MARK) + r"\r\n" + re.escape(message))
        wire = relay.seen()
        self.assertIn(b"Veskc 0002 c002 ", wire)
        for plain in (b"sealed message", b"second line", b"send your message", b"received OK"):
            self.assertNotIn(plain, wire)

        note_text = "a sealed popnote"
        relay = sealed_peer.Relay(b.port, "record")
        self.addCleanup(relay.stop)
        self.place(a, relay.port, BTN_POPNOTE, note_text)
        self.assertIn(SEALED_SENT, self.delivery_report("sealed-popnote-delivered"))
        note = self.note_of(SEALED_CAPTION)
        self.assertIn(note_text, self.drv.text(note["handle"], 1000))
        self.bench.shot("sealed-popnote")
        self.assertNotIn(b"sealed popnote", relay.seen())

    def test_a_folder_arrives_whole_marked_and_unseen_on_the_wire(self):
        quiet = dict(QUIET, FileRing="0", FileFlash="0")
        a = self.bench.start("a", settings=dict(quiet, FileShowUser="0"))
        b = self.bench.start("b", settings=quiet)
        a.main_window()
        b.main_window()
        src = os.path.join(self.bench.tmp, "src-sealed", "tree")
        files = test_files.make_tree(src)
        relay = sealed_peer.Relay(b.port, "record")
        self.addCleanup(relay.stop)
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        talk = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.drv.set_text(talk, TALK_TO, "127.0.0.1:%d" % relay.port)
        self.drv.set_text(talk, TALK_TEXT, "")
        self.drv.ok("drop", talk, TALK_TEXT, vb.z_path(src))
        sender = self.drv.find(caption="File Transfer", has_control=test_files.SEND_STATUS, visible=True, timeout=30)
        window = self.drv.find(prefix="!!! Vesk@", has_control=test_files.RECV_TREE, visible=True, timeout=60)
        self.assertIsNotNone(window)
        peers = (self.drv.text(window, RECV_PEER), self.drv.text(sender, SEND_PEER))
        for line in peers:
            self.assertTrue(line.endswith(SEALED_PEER), peers)
        cases = test_files.Files("test_folder_dropped_on_the_open_connection_dialog_arrives_whole")
        cases.drv, cases.bench = self.drv, self.bench
        cases._testMethodName = self._testMethodName
        cases.copy_all(window)
        copy_to = os.path.join(self.bench.tmp, "b", "files")
        cases.check_arrived(copy_to, src, files)
        self.bench.shot("sealed-files")
        wire = relay.seen()
        self.assertIn(b"Veskc 0002 c420 Vesk\r\n", wire)
        for plain in (b"hello from A", b"plan one", b"step 1\r\nstep 2", files["media/big.bin"][4096:4160],
                      b"Veskf:"):
            self.assertNotIn(plain, wire)
        self.drv.close(window)
        self.assertTrue(self.drv.gone(sender, 30))

    def test_older_peers_as_callee_and_as_caller_get_todays_wire(self):
        settings = dict(QUIET, MesgPopup="0", MesgFlash="0", MesgRing="0", ClientShowOK="1")
        a = self.bench.start("a", settings=settings)
        a.main_window()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        got = {}

        def older_copy():
            conn, _ = listener.accept()
            conn.settimeout(60)
            conn.sendall(b"Veskd 0002 81bf oldie\r\n")
            f = conn.makefile("rb")
            got["call"] = f.readline()
            conn.sendall(b"Veskd: send your message now, use '.' alone on a line to end.\r\n")
            body = b""
            while not body.endswith(b"\n.\r\n"):
                line = f.readline()
                if not line:
                    break
                body += line
            got["body"] = body
            conn.sendall(b"Veskd: message received OK.\r\n")
            conn.close()

        peer = threading.Thread(target=older_copy, daemon=True)
        peer.start()
        self.place(a, listener.getsockname()[1], BTN_MESSAGE, "plain as today")
        report = self.delivery_report("older-callee-delivered")
        peer.join(timeout=60)
        self.assertRegex(got["call"].decode(), r"^Veskc 0002 8002 \S+\r\n$")
        self.assertEqual(got["body"], b"plain as today\r\n.\r\n")
        self.assertNotIn(SEALED_SENT, report)

        # Today's caller to this copy: the body in the clear, no mark.
        vb.peer_message(a.port, "an older caller's text")
        stored = poll(lambda: "older caller" in self.stored(a) and self.stored(a), 30, "the message stored")
        self.assertNotIn(SEALED_MARK, stored)


if __name__ == "__main__":
    vb.main()
