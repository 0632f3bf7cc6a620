"""The incoming-call dialog under Wine: a raw peer on loopback calls a running copy
and the dialog is answered, closed, left to time out or hung up on."""

import socket

import vesk_bench as vb
from vesk_bench import poll

WILL_CHAT = b"Veskd: will chat, please wait.\r\n"
READY = b"Veskd: Ready to chat now.\r\n"
WM_SYSCOMMAND = 0x0112
SC_RESTORE = 0xF120
WM_SETCURSOR = 0x0020
WM_MOUSEMOVE = 0x0200
HT_CLIENT = 1
STATUS_LINE = vb.IDS["IDC_STATUS_LINE"]
SEND_MESSAGE = b"Veskd: send your message now, use '.' alone on a line to end.\r\n"

DEFAULT_REPLIES = {
    2011: "Vesk: I can't chat right now.\r\nPlease call back later.\r\n",
    2012: "Vesk: I can't chat right now,\r\nbut I'll call you back soon.\r\n",
    2013: "Vesk: I'm not available.\r\nPlease call back tomorrow.\r\n",
}


class Peer:
    """A raw caller on 127.0.0.1 speaking the call protocol by hand."""

    def __init__(self, port, name="joe", flags=0x8001):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.settimeout(0.2)
        self.buffer = b""
        self.closed = False
        self.greeting = self.line(30)
        if not self.greeting.startswith(b"Veskd 0002 "):
            raise AssertionError("not a greeting: %r" % self.greeting)
        self.sock.sendall(b"Veskc 0002 %x %s\r\n" % (flags, name.encode()))

    def _fill(self):
        try:
            piece = self.sock.recv(4096)
        except socket.timeout:
            return
        if piece:
            self.buffer += piece
        else:
            self.closed = True

    def until(self, text, timeout):
        """Everything received up to and including `text`."""
        def arrived():
            if text in self.buffer:
                return True
            if not self.closed:
                self._fill()
            return text in self.buffer
        poll(arrived, timeout, "%r from the copy (got %r, closed %s)" % (text, self.buffer, self.closed), 0)
        head, _, rest = self.buffer.partition(text)
        self.buffer = rest
        return head + text

    def line(self, timeout):
        return self.until(b"\n", timeout)

    def rest(self, timeout):
        """Everything until the copy closes the connection."""
        def ended():
            self._fill()
            return self.closed
        poll(ended, timeout, "the copy to close the call (got %r)" % self.buffer, 0)
        got, self.buffer = self.buffer, b""
        return got

    def close(self):
        self.sock.close()


class Incoming(vb.VeskCase):

    def shot(self, name):
        """A screenshot, tried again when xwd loses a window that closed during its grab
        (other suites open and close windows on the same display)."""
        for attempt in range(3):
            try:
                return self.bench.shot(name)
            except AssertionError:
                if attempt == 2:
                    raise

    def ringing(self, copy, name="joe", flags=0x8001):
        """Calls the copy asking for a chat; returns the peer and the ringing dialog."""
        copy.main_window()
        peer = Peer(copy.port, name, flags)
        self.addCleanup(peer.close)
        self.assertEqual(peer.line(30), WILL_CHAT)
        dialog = self.drv.find(prefix=name + "@", cls="#32770", has_control=2002, timeout=30)
        self.assertIsNotNone(dialog, "no incoming-call dialog for %s" % name)
        return peer, dialog

    def test_edited_reply_two_is_sent_kept_for_the_next_call_and_saved(self):
        copy = self.bench.start("reply")
        peer, dialog = self.ringing(copy)

        caption = self.drv.text(dialog)
        self.assertRegex(caption, r"^joe@\S+$")
        self.assertEqual(self.drv.text(dialog, 2002), caption, "the caller's label names the caller")
        self.assertEqual(self.drv.text(dialog, 5315), str(copy.port))
        for field, text in DEFAULT_REPLIES.items():
            self.assertEqual(self.drv.text(dialog, field), text)
        self.assertEqual([self.drv.run("enabled", dialog, i)[1].strip() for i in (2000, 5017, 5018)],
                         ["1", "0", "0"], "a bare chat leaves Take Mesg. and Take Note disabled")
        r = self.drv.rect(dialog)
        self.assertTrue(r["visible"] and not r["iconic"], "with ServerPopup on it opens in full view")
        self.shot("ringing")

        self.drv.set_text(dialog, 2012, "")
        self.drv.type(dialog, 2012, "Out for lunch,\\nback at two.")
        edited = "Out for lunch,\r\nback at two."
        self.assertEqual(self.drv.text(dialog, 2012), edited)
        self.drv.click(dialog, 2022)
        self.assertTrue(self.drv.gone(dialog, 10), "the dialog did not end on its reply button")
        self.assertEqual(peer.rest(20), READY + edited.encode())

        # The next caller is offered the edited text; the close box denies it.
        peer2, dialog2 = self.ringing(copy, "ann")
        self.assertEqual(self.drv.text(dialog2, 2012), edited)
        self.assertEqual(self.drv.text(dialog2, 2011), DEFAULT_REPLIES[2011])
        self.drv.close(dialog2)
        self.assertTrue(self.drv.gone(dialog2, 10), "the close box did not end the dialog")
        self.assertEqual(peer2.rest(20), b"", "a denied caller gets no reply")

        self.assertEqual(self.close_copy(copy), 0)
        self.assertEqual(vb.read_ini(copy.ini)["Reply2"], "Out for lunch,\\r\\nback at two.")

    def test_caller_hanging_up_ends_its_minimised_dialog_at_once(self):
        copy = self.bench.start("hangup", settings={"ServerPopup": "0", "ServerTimeout": "0"})
        peer, dialog = self.ringing(copy)
        self.assertTrue(self.drv.rect(dialog)["iconic"], "with ServerPopup off it opens minimised")
        other, other_dialog = self.ringing(copy, "ann")
        poll(lambda: self.drv.text(copy.main_window()) == copy.caption(2, "0"), 20, "two calls in progress")
        self.shot("minimised")

        peer.close()
        # The ring timer looks every second; the driver's wait starts once it runs.
        self.assertTrue(self.drv.gone(dialog, 2.5), "the dialog outlived the caller's hang-up")
        poll(lambda: self.drv.text(copy.main_window()) == copy.caption(1, "0"), 20, "the call to end")
        self.assertTrue(self.drv.exists(other_dialog), "another caller's dialog went with it")

        def restored():
            self.drv.post(other_dialog, WM_SYSCOMMAND, SC_RESTORE)
            return not self.drv.rect(other_dialog)["iconic"]
        poll(restored, 10, "the user to be able to restore the dialog")
        # A reply is kept to 1,023 characters however it got into its field.
        self.drv.set_text(other_dialog, 2013, "x" * 1500)
        self.drv.click(other_dialog, 2023)
        self.assertEqual(other.rest(20), READY + b"x" * 1023)
        poll(lambda: self.drv.text(copy.main_window()) == copy.caption(0, "0"), 20, "no call left")

    def test_chat_asking_also_for_a_message_offers_take_message(self):
        copy = self.bench.start("take", settings={"ServerFlash": "0", "MesgPopup": "0"})
        peer, dialog = self.ringing(copy, flags=0x0083)
        self.assertEqual([self.drv.run("enabled", dialog, i)[1].strip() for i in (5017, 5018)], ["1", "1"])

        # Resting the mouse on a button shows its tip in the status line.
        button = next(c["handle"] for c in self.drv.children(dialog) if c["id"] == 5017)
        # (The real pointer may pass over the display's windows meanwhile; it only delays the tip.)
        def tip_shown():
            self.drv.send(dialog, WM_SETCURSOR, button, (WM_MOUSEMOVE << 16) | HT_CLIENT)
            return self.drv.text(dialog, STATUS_LINE) == "Take a message instead of chatting."
        poll(tip_shown, 20, "the tip of Take Mesg. in the status line")
        self.drv.click(dialog, 5017)
        self.assertTrue(self.drv.gone(dialog, 10))
        peer.until(SEND_MESSAGE, 20)
        peer.sock.sendall(b"Back soon?\r\n.\r\n")
        peer.until(b"Veskd: message received OK.\r\n", 20)
        poll(lambda: self.drv.text(copy.main_window()) == copy.caption(0, "+1"), 20, "one unread message")

    def test_nobody_answering_sends_the_default_reply_after_the_time_out(self):
        copy = self.bench.start("timeout", settings={"ServerTimeout": "2", "ServerRing": "0"})
        peer, dialog = self.ringing(copy)
        self.assertTrue(self.drv.gone(dialog, 15), "the dialog did not give up")
        self.assertEqual(peer.rest(20), READY + DEFAULT_REPLIES[2011].encode())


if __name__ == "__main__":
    vb.main()
