# Other suites open dialogs of the same kinds on the shared desktop: run alone.
# ctest: RUN_SERIAL TRUE
"""A chat request with a prepared text to a copy that is not accepting chats:
the text arrives as a popnote, and the caller's chat window shows the callee's
default short reply."""

import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = vb.IDS["IDC_MAIN_TALK"]
ACCEPTING_CHAT = vb.IDS["IDC_MAIN_AVAILABLE"]
TALK_PORT = vb.IDS["IDC_PORT_LABEL"]
TALK_TO = vb.IDS["TALK_TO"]
TALK_TEXT = vb.IDS["TALK_TEXT"]
BTN_CHAT = vb.IDS["BTN_CHAT"]
REMOTE = vb.IDS["IDC_CHAT_REMOTE"]
NOTE_EDIT = 1000
REPORT_TEXT = vb.IDS["IDC_REPORT_TEXT"]
REPORT_OH = vb.IDS["IDC_REPORT_OH"]
REPLY1 = "Vesk: I can't chat right now.\nPlease call back later.\n"
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0", "MesgRing": "0"}


def plain(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


class ShortReply(vb.VeskCase):

    def window_with(self, cls, control, text, caption="", timeout=30):
        """The visible window of that class whose control holds the text."""
        def find():
            for w in self.drv.windows():
                if w["cls"] == cls and w["visible"] and caption in w["caption"]:
                    try:
                        if text in plain(self.drv.text(w["handle"], control)):
                            return w["handle"]
                    except AssertionError:  # gone meanwhile, or without that control
                        pass
            return None
        try:
            return poll(find, timeout, "a %s window showing %r" % (cls, text))
        except AssertionError:
            return None

    def test_prepared_text_arrives_as_a_popnote_then_the_chat_window_gets_the_reply(self):
        b = self.bench.start("b", settings=dict(QUIET, Reply="1"))
        a = self.bench.start("a", settings=dict(QUIET, ClientPopup="0"))
        b_main = b.main_window()
        self.drv.check(b_main, ACCEPTING_CHAT, 0)
        poll(lambda: self.drv.text(b_main, ACCEPTING_CHAT) == "Press to allow &incoming chat", 20,
             "B no longer accepting chats")

        a_main = a.main_window()
        self.drv.click(a_main, IDC_MAIN_TALK)
        # A's own dialog (other suites may have theirs open): its port label shows A's port.
        dialog = self.window_with("#32770", TALK_PORT, str(a.port), caption="Open New Connection")
        self.assertIsNotNone(dialog, "no open-connection dialog on A")
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.set_text(dialog, TALK_TEXT, "")
        self.drv.type(dialog, TALK_TEXT, "are you there?")
        self.drv.click(dialog, BTN_CHAT)

        # B: the prepared text pops up as a note. (Other suites share the desktop:
        # look for the note by its text.)
        self.assertIsNotNone(self.window_with("Vesk:note", NOTE_EDIT, "are you there?"),
                             "the prepared text did not pop up on B")

        # A: the delivery of the prepared text is announced first...
        box = self.window_with("#32770", REPORT_TEXT, "Message delivered OK.\n127.0.0.1:%d" % b.port,
                               caption="Vesk Delivery Status")
        self.assertIsNotNone(box, "no delivery report on A")
        self.bench.shot("delivered")
        self.drv.click(box, REPORT_OH)

        # ...then the chat window opens on the call and shows B's default short reply at
        # once: nobody is asked on B, which is not accepting chats.
        self.assertIsNotNone(self.window_with("#32770", REMOTE, REPLY1, caption=">>> 127.0.0.1:%d" % b.port),
                             "no chat window on A with B's short reply")
        self.bench.shot("note-and-reply")


if __name__ == "__main__":
    vb.main()
