"""Messages left by a raw peer under Wine: the messages file, the call log,
the caption counters and the Messages and Log windows."""

import os
import re

import vesk_bench as vb
from vesk_bench import poll

SHOW_MESSAGES = vb.IDS["IDC_MAIN_MESSAGES"]
SHOW_LOG = vb.IDS["IDC_MAIN_LOG"]
LOG_LIST = 1
LB_SETCARETINDEX, LBN_DBLCLK = 0x019E, 2
TALK_TO = vb.IDS["TALK_TO"]

# "|- %-14.14s ---------------| %02d/%02d/%02d %02d:%02d:%02d %-15s %s"
HEADER = r"\|- {category:<14} ---------------\| \d\d/\d\d/\d\d \d\d:\d\d:\d\d 127\.0\.0\.1       {caller}"


def header(category, caller=r"tester@\S+"):
    """A header line; an incoming call is logged before its caller has given a name."""
    return HEADER.format(category=category, caller=caller)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


class MessagesAndLog(vb.VeskCase):

    def test_two_messages_reach_the_file_the_log_and_the_windows(self):
        copy = self.bench.start("mesg", settings={"MesgPopup": "0", "MesgFlash": "0", "LogLevel": "3"})
        main = copy.main_window()
        folder = os.path.dirname(copy.ini)
        vb.peer_message(copy.port, "first message\r\nwith two lines")
        vb.peer_message(copy.port, "second")
        poll(lambda: self.drv.text(main) == copy.caption(0, "+2"), 20, "two unread messages in the caption")

        # Each entry: its header line, the body exactly as it was sent (up to the
        # lone dot), and the line end the store puts after every item, which
        # leaves a blank line between two messages.
        stored = read_bytes(os.path.join(folder, "Vesk.vem"))
        entry = r"{h}\r\n{body}\r\n\r\n"
        pattern = (entry.format(h=header("Message"), body="first message\r\nwith two lines") +
                   entry.format(h=header("Message"), body="second"))
        self.assertRegex(stored, "^" + pattern + "$")

        # LogLevel 3: every call and every message; only the header lines.
        logged = read_bytes(os.path.join(folder, "Vesk.log")).splitlines()
        expected = [header("Incoming_Call", r"[^@\s]+"), header("Message")] * 2
        self.assertEqual(len(logged), len(expected), logged)
        for line, want in zip(logged, expected):
            self.assertRegex(line, "^" + want + "$")

        # The Log window shows the same headers.
        self.drv.command(main, SHOW_LOG)
        log = self.drv.find_beside(main, "Vesk Log")
        self.assertIsNotNone(log, "the Log window did not show")
        shown = poll(lambda: [t for t in self.drv.items(log, LOG_LIST)[1] if t.startswith("|- ")]
                     if len(self.drv.items(log, LOG_LIST)[1]) >= 4 else None, 20, "the log lines in the window")
        self.assertEqual(len(shown), 4, shown)
        for line, want in zip(shown, expected):
            self.assertRegex(line, "^" + want)
        self.bench.shot("log-window")

        # Showing the messages makes them seen: the caption shows the total.
        self.drv.command(main, SHOW_MESSAGES)
        messages = self.drv.find_beside(main, "Vesk Messages")
        self.assertIsNotNone(messages, "the Messages window did not show")
        poll(lambda: self.drv.text(main) == copy.caption(0, "2"), 20, "both messages seen")
        pane = self.drv.text(messages, 1)
        self.assertIn("first message", pane)
        self.assertIn("second", pane)
        self.bench.shot("messages-window")
        self.bench.shot("main-window")
        self.assertEqual(self.close_copy(copy), 0)

    def test_double_clicking_long_lines_calls_back_without_a_crash(self):
        # Lines past 512 characters once overran the system's conversion buffer.
        folder = self.bench.tmp
        callers = {600: "a" * 600, 2000: "b" * 2000}
        lines = ["|- Message        ---------------| 24/03/15 14:22:05 192.168.1.7     " + c
                 for c in callers.values()]
        with open(os.path.join(folder, "long.log"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        copy = self.bench.start("longlog", settings={"LogsFil": vb.z_path(os.path.join(folder, "long.log"))})
        main = copy.main_window()
        self.drv.command(main, SHOW_LOG)
        log = self.drv.find_beside(main, "Vesk Log")
        self.assertIsNotNone(log, "the Log window did not show")
        self.assertEqual(poll(lambda: self.drv.items(log, LOG_LIST)[1], 20, "the long lines"), lines)
        list_box = next(c["handle"] for c in self.drv.children(log) if c["id"] == LOG_LIST)
        for index, length in enumerate(callers):
            with self.subTest(length=length):
                before = {w["handle"] for w in self.drv.windows() if w["caption"] == "Open New Connection"}
                self.drv.send(list_box, LB_SETCARETINDEX, index)
                self.drv.command(log, LOG_LIST, LBN_DBLCLK)
                talk = poll(lambda: next((w["handle"] for w in self.drv.windows()
                                          if w["caption"] == "Open New Connection" and w["visible"]
                                          and w["handle"] not in before), None), 30, "the call-back dialog")
                # The line is taken at most 1,024 characters long; the target field holds 279.
                self.assertEqual(self.drv.text(talk, TALK_TO), callers[length][:279])
                self.assertTrue(copy.running())
                self.drv.close(talk)
                self.assertTrue(self.drv.gone(talk, 15))
        self.bench.shot("long-lines")
        self.assertEqual(self.close_copy(copy), 0)


if __name__ == "__main__":
    vb.main()
