# ctest: RUN_SERIAL TRUE
"""The chat window under Wine: Debian's telnet client chatting with a copy, and two
copies chatting with each other through plain text and privacy level 2, until one
hangs up."""

import os
import subprocess
import uuid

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
CMD_LEVEL2 = vb.IDS["CMD_LEVEL2"]
CMD_LEVEL3 = vb.IDS["CMD_LEVEL3"]
CMD_DISCONNECT = vb.IDS["CMD_DISCONNECT"]
CMD_CALL_TIME = vb.IDS["CMD_CALL_TIME"]
CMD_SAVE_SETTINGS = vb.IDS["CMD_SAVE_SETTINGS"]
CMD_LOCAL_SAVE = vb.IDS["CMD_LOCAL_SAVE"]
WM_LBUTTONDOWN = 0x0201
WM_LBUTTONUP = 0x0202
WM_MOUSEMOVE = 0x0200
PASSWORD_FIELD = vb.IDS["IDC_PASSWORD_FIELD"]
WM_RBUTTONUP = 0x0205
WM_CANCELMODE = 0x001F
CHAT_GAP = 3
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0"}


def plain(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


class Telnet:
    """Debian's telnet client in a tmux session of its own."""

    def __init__(self, port):
        self.session = "vesk-chat-" + uuid.uuid4().hex[:8]
        subprocess.run(["tmux", "new-session", "-d", "-s", self.session, "-x", "120", "-y", "40",
                        "telnet", "127.0.0.1", str(port)], check=True, timeout=30)

    def screen(self):
        r = subprocess.run(["tmux", "capture-pane", "-p", "-t", self.session], capture_output=True, text=True,
                           timeout=30)
        return r.stdout

    def ended(self):
        """The client printed that the copy hung up, or exited on it."""
        alive = subprocess.run(["tmux", "has-session", "-t", self.session], capture_output=True,
                               timeout=30).returncode == 0
        return not alive or "Connection closed" in self.screen()

    def line(self, text):
        subprocess.run(["tmux", "send-keys", "-t", self.session, "-l", text], check=True, timeout=30)
        subprocess.run(["tmux", "send-keys", "-t", self.session, "Enter"], check=True, timeout=30)

    def close(self):
        subprocess.run(["tmux", "kill-session", "-t", self.session], capture_output=True, timeout=30)


class Chat(vb.VeskCase):

    def shot(self, name):
        for attempt in range(3):
            try:
                return self.bench.shot(name)
            except AssertionError:
                if attempt == 2:
                    raise

    def pane(self, window, control):
        return plain(self.drv.text(window, control))

    def wait_pane(self, window, control, text, timeout=20):
        poll(lambda: text in self.pane(window, control), timeout,
             "%r in pane %d (it holds %r)" % (text, control, self.pane(window, control)))

    def answer_ringing(self, copy):
        dialog = self.drv.find(cls="#32770", has_control=INCOMING_CALLER, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "the copy did not ring")
        self.drv.click(dialog, ANSWER_CHAT)
        self.assertTrue(self.drv.gone(dialog, 15))

    def chat_window(self, prefix):
        w = self.drv.find(prefix=prefix, cls="#32770", has_control=REMOTE, visible=True, timeout=30)
        self.assertIsNotNone(w, "no chat window %r" % prefix)
        return w

    def chat_windows(self, prefix):
        return [w["handle"] for w in self.drv.windows()
                if w["caption"].startswith(prefix) and w["visible"] and w["cls"] == "#32770"]

    def drag(self, window, start, end):
        """Drags the divider from one vertical client position to another."""
        self.drv.post(window, WM_LBUTTONDOWN, 1, (start << 16) | 10)
        self.drv.post(window, WM_MOUSEMOVE, 1, (end << 16) | 10)
        self.drv.send(window, WM_LBUTTONUP, 0, (end << 16) | 10)

    def height(self, window, control):
        r = self.drv.rect(window, control)
        return r["bottom"] - r["top"]

    def report(self, caption):
        box = self.drv.find(caption=caption, cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=20)
        self.assertIsNotNone(box, "no report %r" % caption)
        return box

    def call_time(self, window):
        self.drv.command(window, CMD_CALL_TIME)
        box = self.report("Call Time")
        text = self.drv.text(box, REPORT_TEXT)
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(box, 10))
        return text

    def context_menu_shot(self, window, control, name):
        pane = next(c["handle"] for c in self.drv.children(window) if c["id"] == control)
        self.drv.post(pane, WM_RBUTTONUP)
        menu = self.drv.find(cls="#32768", visible=True, timeout=10)
        self.assertIsNotNone(menu, "no context menu")
        self.shot(name)
        self.drv.post(pane, WM_CANCELMODE)
        poll(lambda: self.drv.find(cls="#32768", visible=True, timeout=0.5) is None, 10, "the menu to close")

    def test_telnet_client_chats_with_a_copy(self):
        copy = self.bench.start("telnet", settings=QUIET)
        copy.main_window()
        telnet = Telnet(copy.port)
        self.addCleanup(telnet.close)
        poll(lambda: "Connected to 127.0.0.1" in telnet.screen(), 20, "telnet to connect")
        # Anything but a call line asks for a chat.
        telnet.line("hello vesk")
        poll(lambda: "will chat, please wait" in telnet.screen(), 30, "the copy to answer the chat")
        self.answer_ringing(copy)
        poll(lambda: "Ready to chat now" in telnet.screen(), 20, "the chat to start")
        chat = self.chat_window("<<< ")
        self.assertRegex(self.drv.text(chat), r"^<<< .* \(127\.0\.0\.1\)$")
        self.assertEqual(self.drv.text(chat, STATUS), "No encryption")

        telnet.line("line from telnet")
        self.wait_pane(chat, REMOTE, "line from telnet\n")
        self.drv.type(chat, LOCAL, "typed in vesk\\n")
        poll(lambda: "typed in vesk" in telnet.screen(), 20, "the copy's typing at the telnet client")
        self.assertIn("typed in vesk", self.pane(chat, LOCAL))

        # Esc asks "are you there?" and the session goes on.
        self.drv.type(chat, LOCAL, "\\e")
        telnet.line("still here")
        self.wait_pane(chat, REMOTE, "still here\n")
        self.drv.type(chat, LOCAL, "and so am I")
        poll(lambda: "and so am I" in telnet.screen(), 20, "typing after Esc")
        self.shot("telnet")

        # A second chat at the same time opens one caption lower and further right.
        other = Telnet(copy.port)
        self.addCleanup(other.close)
        poll(lambda: "Connected to 127.0.0.1" in other.screen(), 20, "the second telnet to connect")
        other.line("me too")
        self.answer_ringing(copy)
        def second_window():
            found = [w for w in self.chat_windows("<<< ") if w != chat]
            return found[0] if found else None
        poll(lambda: second_window() is not None, 30, "the second chat window")
        second = second_window()
        first, cascaded = self.drv.rect(chat), self.drv.rect(second)
        dx, dy = cascaded["left"] - first["left"], cascaded["top"] - first["top"]
        self.assertEqual(dx, dy)
        self.assertGreater(dx, 10, "shifted by a caption height")
        self.shot("cascaded")
        self.drv.close(second)
        self.assertTrue(self.drv.gone(second, 20), "Exit did not close the second chat")
        poll(other.ended, 20, "the second telnet to be hung up")

        # The divider dragged to the very top leaves the local pane 3 pixels high,
        # to the very bottom the remote pane.
        self.drag(chat, 1000, 1)
        self.assertEqual(self.height(chat, LOCAL), 3)
        self.drag(chat, 1, 2000)
        self.assertEqual(self.height(chat, REMOTE), 3)
        self.drag(chat, 2000, 1)
        half = (self.height(chat, LOCAL) + CHAT_GAP + self.height(chat, REMOTE)) // 2
        self.assertEqual(self.height(chat, LOCAL), 3)
        self.drv.command(chat, CMD_SAVE_SETTINGS)
        poll(lambda: "ClientWrap" in vb.read_ini(copy.ini), 20, "the chat settings to be saved")
        ini = vb.read_ini(copy.ini)
        self.assertEqual(int(ini["Split"]), 3 - half)
        self.assertEqual((ini["LocalBkg"], ini["RemotBkg"], ini["ClientWrap"]), ("128", "10485760", "10"))
        for key in ("Window", "LocalChr", "RemotChr"):
            self.assertTrue(ini.get(key), key)

        telnet.close()
        poll(lambda: self.drv.text(chat).startswith("Disconnected <<< "), 20, "the disconnect display")
        self.assertIn("Timer is stopped", self.call_time(chat))

    def open_chat(self, a, b):
        main = a.main_window()
        self.drv.click(main, IDC_MAIN_TALK)
        dialog = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog)
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.set_text(dialog, TALK_TEXT, "")
        self.drv.click(dialog, BTN_CHAT)
        self.answer_ringing(b)
        return self.chat_window(">>> "), self.chat_window("<<< ")

    def file_dialog(self, title, path, confirm=False):
        """Answers a save-file dialog with a path (of a file that exists, so that
        nobody asks whether to create it; `confirm` answers Yes to replacing it);
        returns the name it proposed."""
        dialog = self.drv.find(caption=title, cls="#32770", visible=True, timeout=20)
        self.assertIsNotNone(dialog, "no dialog %r" % title)
        edits = [c for c in self.drv.children(dialog) if c["cls"].lower() == "edit" and c["visible"]]
        self.assertTrue(edits, "no file name field in %r" % title)
        proposed = edits[0]["text"]
        self.drv.set_text(edits[0]["handle"], ".", vb.z_path(path))
        self.drv.click(dialog, 1)
        if confirm:
            question = self.drv.find(caption=title, cls="#32770", has_control=6, visible=True, timeout=20)
            self.assertIsNotNone(question, "no question about replacing the file")
            self.drv.click(question, 6)
        self.assertTrue(self.drv.gone(dialog, 20))
        return proposed

    def acknowledge(self, text):
        box = self.drv.find(cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=20)
        self.assertIsNotNone(box, "no report %r" % text)
        self.assertEqual(self.drv.text(box, REPORT_TEXT), text)
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(box, 10))

    def check_recording_and_transcript(self, a_chat, b_chat, b):
        record = os.path.join(self.bench.tmp, "b", "record.txt")
        open(record, "wb").close()
        self.drv.key(b_chat, LOCAL, "F3")
        self.file_dialog("Append All chat text to file:", record, confirm=True)
        self.acknowledge("Record Conversation STARTED")
        self.drv.type(a_chat, LOCAL, "on the record\\n")
        self.wait_pane(b_chat, REMOTE, "on the record\n")
        self.drv.type(b_chat, LOCAL, "noted")
        self.wait_pane(a_chat, REMOTE, "noted")
        self.drv.key(b_chat, LOCAL, "F3")
        self.acknowledge("Record Conversation ENDED")
        with open(record, "rb") as f:
            self.assertEqual(f.read(), b"on the record\r\nnoted")

        transcript = os.path.join(self.bench.tmp, "a", "transcript.txt")
        open(transcript, "wb").close()
        self.drv.command(a_chat, CMD_LOCAL_SAVE)
        proposed = self.file_dialog("Save Transcript To:", transcript)
        self.assertEqual(proposed, "Local__127.0.0.1.txt")
        poll(lambda: os.path.getsize(transcript) > 0, 20, "the transcript to be written")
        with open(transcript, "rb") as f:
            self.assertEqual(plain(f.read().decode("latin-1")).strip(), "hello b\non the record")

    def test_two_copies_chat_plain_and_at_level_two_until_one_hangs_up(self):
        b = self.bench.start("b", settings=QUIET)
        a = self.bench.start("a", settings=QUIET)
        b.main_window()
        a_chat, b_chat = self.open_chat(a, b)
        self.drv.move(a_chat, 20, 20, 520, 380)
        self.drv.move(b_chat, 560, 20, 520, 380)

        self.drv.type(a_chat, LOCAL, "hello b\\n")
        self.wait_pane(b_chat, REMOTE, "hello b\n")
        self.drv.type(b_chat, LOCAL, "hello a")
        self.wait_pane(a_chat, REMOTE, "hello a")
        self.shot("level0")
        self.check_recording_and_transcript(a_chat, b_chat, b)
        self.context_menu_shot(b_chat, LOCAL, "menu-local")
        self.context_menu_shot(b_chat, REMOTE, "menu-remote")

        self.drv.command(a_chat, CMD_LEVEL2)
        expected = "Outgoing Encrypt=Level 0, Incoming Decrypt=Level 2  "
        poll(lambda: self.drv.text(b_chat, STATUS) == expected, 20,
             "B's status at level 2 (it reads %r)" % self.drv.text(b_chat, STATUS))
        poll(lambda: self.drv.text(a_chat, STATUS) == "Outgoing Encrypt=Level 2, Incoming Decrypt=Level 0  ", 20,
             "A's status at level 2")
        # While the partner's text comes scrambled, it is hidden whenever another
        # program is in front (this suite runs alone: it depends on activation).
        self.drv.run("focus", a_chat, LOCAL)
        poll(lambda: not self.drv.rect(b_chat, REMOTE)["visible"], 20, "B's remote pane hidden behind A")
        self.drv.run("focus", b_chat, LOCAL)
        poll(lambda: self.drv.rect(b_chat, REMOTE)["visible"], 20, "B's remote pane shown again")
        self.drv.type(a_chat, LOCAL, "scrambled but readable")
        self.wait_pane(b_chat, REMOTE, "scrambled but readable")
        self.shot("level2")
        self.context_menu_shot(b_chat, REMOTE, "menu-remote-level2")

        # Level 3 asks A for its outgoing password in dialog 429.
        self.drv.command(a_chat, CMD_LEVEL3)
        prompt = self.drv.find(caption="Password:", cls="#32770", has_control=PASSWORD_FIELD, visible=True,
                               timeout=20)
        self.assertIsNotNone(prompt, "no password prompt")
        self.assertIn("Outgoing Level 3 encryption", self.drv.text(prompt, 5330))
        self.drv.move(prompt, 300, 450)
        self.shot("password")
        self.drv.close(prompt)
        box = self.report("WARNING")
        self.drv.click(box, REPORT_OH)

        self.drv.command(a_chat, CMD_DISCONNECT)
        poll(lambda: self.drv.text(b_chat).startswith("Disconnected "), 20, "B's caption after the hang-up")
        self.assertTrue(self.drv.text(a_chat).startswith("Disconnected >>> "))
        self.assertIn("Timer is stopped", self.call_time(b_chat))
        self.shot("disconnected")


if __name__ == "__main__":
    vb.main()
