# Checks which window is in front: run alone.
# ctest: RUN_SERIAL TRUE
"""The About box under Wine: its values against the copy's real state (port, active
calls, messages, the web server's counters, the socket library), Refresh, the IP
look-up, one box only, brought to the front when opened again from the main window,
the Log window or a chat window."""

import re
import socket

import vesk_bench as vb
from vesk_bench import poll

MAIN_ABOUT, MAIN_ABOUT_LABEL, MAIN_LOG = 5144, 5280, 2035
SOCK_VALUES, VESK_VALUES, IP_BUTTON, IP_VALUES = 5278, 5311, 5314, 5313
REFRESH, DEBUG, PORT_LABEL = 5329, 5309, 5315
CMD_ABOUT = 40016
INCOMING_CALLER, ANSWER_CHAT, CHAT_REMOTE = 2002, 2000, 1002
WM_SYSCOMMAND, SC_MINIMIZE = 0x0112, 0xF020
QUIET = {"ServerRing": "0", "ServerFlash": "0", "MesgPopup": "0", "MesgRing": "0", "MesgFlash": "0"}


class About(vb.VeskCase):

    def boxes(self):
        return [w["handle"] for w in self.drv.windows() if w["caption"] == "About Vesk" and w["visible"]]

    def the_box(self):
        return poll(lambda: self.boxes()[0] if len(self.boxes()) == 1 else None, 20, "one About box")

    def vesk_values(self, copy, calls, messages):
        return "1.42\n0002\n%d\n%d\n%d\nStopped (40 hits/7 cache)" % (copy.port, calls, messages)

    def test_values_follow_the_copy_and_one_box_comes_to_the_front(self):
        copy = self.bench.start("about", settings=dict(QUIET, HttpHits="40", HttpCache="7"))
        main = copy.main_window()
        vb.peer_message(copy.port, "first")
        vb.peer_message(copy.port, "second")
        held = vb.hold_call(copy.port)
        self.addCleanup(held.close)
        poll(lambda: self.drv.text(main) == copy.caption(1, "+2"), 20, "one call and two messages")

        self.drv.click(main, MAIN_ABOUT)
        box = self.the_box()
        self.assertEqual(self.drv.text(box, VESK_VALUES), self.vesk_values(copy, 1, 2))
        self.assertEqual(self.drv.text(box, PORT_LABEL), str(copy.port))
        sockets = self.drv.text(box, SOCK_VALUES)
        self.assertRegex(sockets, r"^1\.1\n\d+\.\d+\n[^\n]+\n[^\n]*\n$")
        user = self.drv.text(box, IP_VALUES)
        self.assertRegex(user, r"^[^\n]+\n-\n-$")
        debug = next(c for c in self.drv.children(box) if c["id"] == DEBUG)
        self.assertFalse(debug["visible"])
        self.assertEqual(self.drv.ok("enabled", box, DEBUG).strip(), "0")

        # Refresh reads the state again.
        held.close()
        poll(lambda: self.drv.text(main) == copy.caption(0, "+2"), 20, "the call to end")
        self.assertEqual(self.drv.text(box, VESK_VALUES), self.vesk_values(copy, 1, 2))
        self.drv.click(box, REFRESH)
        poll(lambda: self.drv.text(box, VESK_VALUES) == self.vesk_values(copy, 0, 2), 10, "Refresh")

        # The IP button looks the local host up.
        self.drv.click(box, IP_BUTTON)
        poll(lambda: re.match(r"^[^\n]+\n[^\n-][^\n]*\n\d+\.\d+\.\d+\.\d+$", self.drv.text(box, IP_VALUES)), 30,
             "the local host's name and address")
        self.assertEqual(self.drv.text(box, IP_VALUES).split("\n")[0], user.split("\n")[0])
        self.bench.shot("box")

        # Opened again, the same box comes back to the front.
        self.drv.post(box, WM_SYSCOMMAND, SC_MINIMIZE)
        poll(lambda: self.drv.rect(box)["iconic"], 10, "the box to minimise")
        self.drv.click(main, MAIN_ABOUT_LABEL)
        poll(lambda: not self.drv.rect(box)["iconic"] and self.drv.foreground() == box, 10, "the box in front")
        self.assertEqual(self.the_box(), box)

        self.drv.click(main, MAIN_LOG)
        log = self.drv.find_beside(main, "Vesk Log")
        self.assertIsNotNone(log)
        self.drv.command(log, CMD_ABOUT)
        poll(lambda: self.drv.foreground() == box, 10, "the box in front of the Log window")
        self.assertEqual(self.the_box(), box)
        self.drv.close(box)
        self.assertTrue(self.drv.gone(box, 10))

    def test_a_chat_window_opens_the_box_of_its_copy(self):
        copy = self.bench.start("chat", settings=QUIET)
        copy.main_window()
        sock = socket.create_connection(("127.0.0.1", copy.port), timeout=30)
        self.addCleanup(sock.close)
        sock.makefile("rb").readline()
        sock.sendall(b"Veskc 0002 8001 joe\r\n")
        ringing = self.drv.find(cls="#32770", has_control=INCOMING_CALLER, visible=True, timeout=30)
        self.assertIsNotNone(ringing)
        self.drv.click(ringing, ANSWER_CHAT)
        chat = self.drv.find(prefix="<<< ", cls="#32770", has_control=CHAT_REMOTE, visible=True, timeout=30)
        self.assertIsNotNone(chat)
        self.drv.command(chat, CMD_ABOUT)
        box = self.the_box()
        self.assertEqual(self.drv.text(box, VESK_VALUES).split("\n")[:4], ["1.42", "0002", str(copy.port), "1"])
        self.drv.command(chat, CMD_ABOUT)
        poll(lambda: self.drv.foreground() == box, 10, "the box in front of the chat")
        self.assertEqual(self.the_box(), box)
        # The box lives on the main thread: it outlives the chat.
        self.drv.close(chat)
        self.assertTrue(self.drv.gone(chat, 20))
        self.assertTrue(self.drv.exists(box))


if __name__ == "__main__":
    vb.main()
