# Its screenshots and its look for open dialogs must not meet other suites' windows: run alone.
# ctest: RUN_SERIAL TRUE
"""The open-connection dialog under Wine: a message from one copy to another
with its delivery report, a command-line request that presses Message by
itself, and a personal call answered by somebody else."""

import socket
import threading

import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = vb.IDS["IDC_MAIN_TALK"]
TALK_STATUS = vb.IDS["TALK_STATUS"]
TALK_TO = vb.IDS["TALK_TO"]
TALK_TEXT = vb.IDS["TALK_TEXT"]
BTN_CHAT = vb.IDS["BTN_CHAT"]
BTN_MESSAGE = vb.IDS["BTN_MESSAGE"]
BTN_CANCEL = vb.IDS["BTN_CANCEL"]
VERIFY_NO = vb.IDS["VERIFY_NO"]
REPORT_TEXT = vb.IDS["IDC_REPORT_TEXT"]
CAPTION = "Open New Connection"


class RawCallee:
    """A callee on loopback that greets with `name` and records what the caller
    sends; for a message or popnote it asks for the body and acknowledges it."""

    def __init__(self, name="peer", answer=True, gate=None):
        self.answer = answer
        self.gate = gate  # an Event to wait for after the call line
        self.server = socket.create_server(("127.0.0.1", 0))
        self.server.settimeout(60)
        self.port = self.server.getsockname()[1]
        self.name = name
        self.call_line = None
        self.body = None
        self.rest = b""
        self.error = None
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.server.accept()
            with conn:
                conn.settimeout(60)
                f = conn.makefile("rb")
                conn.sendall(("Veskd 0002 81bf %s\r\n" % self.name).encode())
                self.call_line = f.readline()
                if not self.call_line:
                    return
                flags = int(self.call_line.split()[2], 16)
                if self.gate is not None:
                    self.gate.wait(60)
                if self.answer and flags & 0x82:
                    conn.sendall(b"Veskd: send your message now, use '.' alone on a line to end.\r\n")
                    lines = []
                    while True:
                        line = f.readline()
                        if not line or line == b".\r\n":
                            break
                        lines.append(line)
                    self.body = b"".join(lines)
                    conn.sendall(b"Veskd: message received OK.\r\n")
                self.rest = f.read()  # until the caller hangs up
        except Exception as e:  # reported by the test through self.error
            self.error = e
        finally:
            self.server.close()

    def done(self, timeout=60):
        self.thread.join(timeout)
        return not self.thread.is_alive()


class Talk(vb.VeskCase):

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def shown(self, hwnd, control):
        return any(c["id"] == control and c["visible"] for c in self.drv.children(hwnd))

    def open_dialog(self, copy):
        main = copy.main_window()
        self.drv.click(main, IDC_MAIN_TALK)
        dialog = self.drv.find(caption=CAPTION, has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "the Talk button opened no open-connection dialog")
        return dialog

    def report(self, caption, timeout=30):
        return self.drv.find(caption=caption, cls="#32770", has_control=REPORT_TEXT, visible=True,
                             timeout=timeout)

    def test_message_reaches_the_other_copy_and_is_reported(self):
        b = self.bench.start("b", settings={"MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0"})
        a = self.bench.start("a", settings={"ClientPopup": "0", "ClientRing": "0", "ClientShowOK": "1"})
        b_main = b.main_window()
        dialog = self.open_dialog(a)

        # Entry 0 of the recent calls is the To text; Chat alone is enabled.
        self.assertEqual(self.drv.text(dialog, TALK_TO), "127.0.0.1")
        self.assertTrue(self.enabled(dialog, BTN_CHAT))
        self.assertFalse(self.enabled(dialog, BTN_MESSAGE))
        self.assertFalse(self.enabled(dialog, 5259), "MailBox without POP3 settings")

        target = "127.0.0.1:%d" % b.port
        self.drv.set_text(dialog, TALK_TO, target)
        self.drv.set_text(dialog, TALK_TEXT, "")  # the Message setting's text is preset
        self.drv.type(dialog, TALK_TEXT, "hello from a")
        poll(lambda: self.enabled(dialog, BTN_MESSAGE), 20, "Message enabled by the text")
        self.bench.shot("dialog")
        self.drv.click(dialog, BTN_MESSAGE)

        box = self.report("Vesk Delivery Status")
        self.assertIsNotNone(box, "no delivery report")
        # Between two copies the message went encrypted, and the report says so.
        self.assertEqual(self.drv.text(box, REPORT_TEXT),
                         "Message delivered OK.\n" + target + "\nSent encrypted (no code compared).")
        r = self.drv.rect(dialog)
        self.drv.move(box, max(0, r["left"] - 320), r["top"])
        self.bench.shot("delivered")
        self.drv.click(box, 5274)
        self.assertTrue(self.drv.gone(dialog), "the dialog stays open after a delivered message")

        poll(lambda: self.drv.text(b_main) == b.caption(0, "+1"), 30, "one unread message on B")
        with open(self.bench.tmp + "/b/Vesk.vem", "rb") as f:
            data = f.read()
        header, _, text = data.partition(b"\r\n")
        self.assertTrue(header.startswith(b"|- Message"), data)
        self.assertEqual(text.rstrip(b"\r\n"), b"|- received encrypted (no code compared)\r\nhello from a", data)

    def test_command_line_message_presses_message_by_itself(self):
        a = self.bench.start("a", settings={"ClientPopup": "0", "ClientRing": "0"})
        a.main_window()
        callee = RawCallee()
        # Typed as a person would: two words, so that Wine quotes neither.
        second = self.bench.start("a2", port=a.port, ini=a.ini,
                                  args=("-m127.0.0.1:%d,call" % callee.port, "me"))
        self.assertTrue(callee.done(), "the callee was never called")
        self.assertIsNone(callee.error)
        words = callee.call_line.split()
        self.assertEqual(words[:2], [b"Veskc", b"0002"], callee.call_line)
        # Message with privacy, automatic and preset text.
        self.assertEqual(int(words[2], 16), 0x50008002, callee.call_line)
        self.assertEqual(callee.body, b"call me\r\n")
        self.assertEqual(second.wait_exit(30), 0)
        # An automatic call shows no success report; its dialog has ended.
        self.assertIsNone(self.report("Vesk Delivery Status", timeout=2))
        poll(lambda: self.drv.find(caption=CAPTION, has_control=TALK_STATUS, timeout=0.5) is None, 30,
             "the automatic dialog to end")

    def test_personal_call_answered_by_somebody_else_asks_first(self):
        a = self.bench.start("a", settings={"ClientPopup": "0", "ClientRing": "0"})
        callee = RawCallee(name="carol")
        dialog = self.open_dialog(a)
        self.drv.set_text(dialog, TALK_TO, "bob@127.0.0.1:%d" % callee.port)
        self.drv.post(dialog, 0x8004)  # as after any change of the To field
        poll(lambda: self.enabled(dialog, BTN_CHAT), 20, "Chat enabled")
        self.drv.click(dialog, BTN_CHAT)

        verify = self.drv.find(caption="Vesk: Your call is ready", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(verify, "no personal-call dialog")
        self.assertEqual(self.drv.text(verify, 5228), "bob@127.0.0.1:%d" % callee.port)
        self.assertEqual(self.drv.text(verify, 5229), "bob")
        self.assertEqual(self.drv.text(verify, 5230), "carol")
        self.assertFalse(self.enabled(verify, 5227), "Send as MAIL without mail settings")
        # Busy while the call waits: CANCEL in place of the action buttons.
        self.assertTrue(self.shown(dialog, BTN_CANCEL))
        self.assertFalse(self.shown(dialog, BTN_MESSAGE))
        # Wine leaves a window that opens over its owner unpainted in the
        # screenshot until it is moved: put it beside the dialog.
        r = self.drv.rect(dialog)
        self.drv.move(verify, max(0, r["left"] - 320), r["top"])
        self.bench.shot("verify")
        self.drv.click(verify, VERIFY_NO)

        self.assertTrue(callee.done(), "the connection was not closed after No")
        self.assertIsNone(callee.error)
        self.assertEqual(callee.call_line, b"", "a call line was sent after No")
        self.assertTrue(self.drv.gone(dialog), "No leaves the dialog open")

    def test_cancel_while_the_callee_decides_hangs_up_and_goes_idle(self):
        a = self.bench.start("a", settings={"ClientPopup": "0", "ClientRing": "0"})
        callee = RawCallee(answer=False)
        dialog = self.open_dialog(a)
        target = "127.0.0.1:%d" % callee.port
        self.drv.set_text(dialog, TALK_TO, target)
        self.drv.post(dialog, 0x8004)
        poll(lambda: self.enabled(dialog, BTN_CHAT), 20, "Chat enabled")
        self.drv.click(dialog, BTN_CHAT)
        poll(lambda: self.drv.text(dialog, TALK_STATUS) == "\nWaiting for answer", 30, "the call line sent")
        self.assertTrue(self.shown(dialog, BTN_CANCEL))
        self.drv.click(dialog, BTN_CANCEL)

        self.assertTrue(callee.done(), "the connection stayed open after CANCEL")
        self.assertIsNone(callee.error)
        self.assertTrue(callee.call_line.startswith(b"Veskc 0002 "), callee.call_line)
        poll(lambda: self.drv.text(dialog, TALK_STATUS) == "cancelled call to\n" + target, 30,
             "the waiting call reported as cancelled")
        poll(lambda: self.shown(dialog, BTN_CHAT) and not self.shown(dialog, BTN_CANCEL), 20, "idle again")
        self.assertTrue(self.enabled(dialog, TALK_TO))
        self.drv.close(dialog)
        self.assertTrue(self.drv.gone(dialog))

    def test_address_book_list_and_mailbox_radio(self):
        a = self.bench.start("a", settings={"Pop3Server": "127.0.0.1", "Pop3UsrNam": "me"})
        with open(self.bench.tmp + "/a/Vesk.vea", "wb") as f:
            f.write(b"bob@127.0.0.1:1\r\n\r\ncarol@127.0.0.1:2+carol@mail.example\n")
        dialog = self.open_dialog(a)
        self.assertTrue(self.enabled(dialog, 5259), "MailBox with POP3 settings")
        self.drv.set_text(dialog, TALK_TO, "127.0.0.2")
        self.drv.click(dialog, 5258)
        # Read as the address-book editor reads it: the empty line is no entry.
        poll(lambda: len(self.drv.items(dialog, TALK_TO)[1]) == 2, 20, "the address book in the To list")
        self.assertEqual(self.drv.items(dialog, TALK_TO)[1], ["bob@127.0.0.1:1", "carol@127.0.0.1:2+carol@mail.example"])
        self.assertEqual(self.drv.text(dialog, TALK_TO), "127.0.0.2")
        combo = next(c["handle"] for c in self.drv.children(dialog) if c["id"] == TALK_TO)
        self.drv.send(combo, 0x014F, 0)  # CB_SHOWDROPDOWN: close the list the radio opened
        self.drv.click(dialog, 5257)
        poll(lambda: self.drv.items(dialog, TALK_TO)[1] == ["127.0.0.1"], 20, "the recent calls again")
        self.assertEqual(self.drv.text(dialog, TALK_TO), "127.0.0.1")

    def test_stored_position_hides_an_automatic_dialog(self):
        a = self.bench.start("a", settings={"ClientPopup": "0", "ClientRing": "0"})
        dialog = self.open_dialog(a)
        self.drv.move(dialog, 40, 30)
        self.drv.close(dialog)
        self.assertTrue(self.drv.gone(dialog))
        self.assertIn("CallWinPos", vb.read_ini(a.ini), "closing stored no window position")

        gate = threading.Event()
        callee = RawCallee(gate=gate)
        self.bench.start("a2", port=a.port, ini=a.ini, args=("-m127.0.0.1:%d,hidden" % callee.port, "note"))
        poll(lambda: callee.call_line is not None, 30, "the automatic call")
        hidden = self.drv.find(caption=CAPTION, has_control=TALK_STATUS, timeout=10)
        self.assertIsNotNone(hidden)
        self.assertFalse(self.drv.rect(hidden)["visible"], "the automatic dialog is shown")
        gate.set()
        self.assertTrue(callee.done())
        self.assertEqual(callee.body, b"hidden note\r\n")
        self.assertTrue(self.drv.gone(hidden))


if __name__ == "__main__":
    vb.main()
