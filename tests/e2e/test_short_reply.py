"""A chat request with a prepared text to a copy that is not accepting chats:
the text arrives as a popnote, and the caller's chat window shows the callee's
default short reply."""

import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = 2031
ACCEPTING_CHAT = 2034
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
BTN_CHAT = 5004
REMOTE = 1002
NOTE_EDIT = 1000
REPLY1 = "Vesk: I can't chat right now.\nPlease call back later.\n"
QUIET = {"ServerRing": "0", "ServerFlash": "0", "ClientRing": "0", "ClientFlash": "0", "MesgRing": "0"}


def plain(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


class ShortReply(vb.VeskCase):

    def visible(self, cls, has_control=None, timeout=30):
        return self.drv.find(cls=cls, has_control=has_control, visible=True, timeout=timeout)

    def test_prepared_text_arrives_as_a_popnote_then_the_chat_window_gets_the_reply(self):
        b = self.bench.start("b", settings=dict(QUIET, Reply="1"))
        a = self.bench.start("a", settings=dict(QUIET, ClientPopup="0"))
        b_main = b.main_window()
        self.drv.check(b_main, ACCEPTING_CHAT, 0)
        poll(lambda: self.drv.text(b_main, ACCEPTING_CHAT) == "Press to allow &incoming chat", 20,
             "B no longer accepting chats")

        a_main = a.main_window()
        self.drv.click(a_main, IDC_MAIN_TALK)
        dialog = self.drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "no open-connection dialog on A")
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1:%d" % b.port)
        self.drv.set_text(dialog, TALK_TEXT, "")
        self.drv.type(dialog, TALK_TEXT, "are you there?")
        self.drv.click(dialog, BTN_CHAT)

        # B: the prepared text pops up as a note; nobody was asked to chat.
        note = self.visible("Vesk:note")
        self.assertIsNotNone(note, "the prepared text did not pop up on B")
        self.assertIn("are you there?", plain(self.drv.text(note, NOTE_EDIT)))
        self.assertIsNone(self.drv.find(cls="#32770", has_control=2002, visible=True, timeout=1),
                          "B rang although it is not accepting chats")

        # A: the delivery of the prepared text is announced first...
        box = self.drv.find(caption="Vesk Delivery Status", cls="#32770", has_control=5022, visible=True,
                            timeout=30)
        self.assertIsNotNone(box, "no delivery report on A")
        self.assertEqual(self.drv.text(box, 5022), "Message delivered OK.\n127.0.0.1:%d" % b.port)
        self.bench.shot("delivered")
        self.drv.click(box, 5274)

        # ...then the chat window opens on the call and shows B's default short reply.
        chat = self.visible("#32770", has_control=REMOTE)
        self.assertIsNotNone(chat, "no chat window on A")
        poll(lambda: REPLY1 in plain(self.drv.text(chat, REMOTE)), 20, "the short reply in A's chat window")
        self.bench.shot("note-and-reply")


if __name__ == "__main__":
    vb.main()
