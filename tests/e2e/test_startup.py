"""Start-up under Wine: the main window, one copy per port, the close request,
settings written at shutdown, the report dialog and the help popup."""
# It checks which window is in front, so it runs alone:
# ctest: RUN_SERIAL TRUE

import os
import socket
import time

import vesk_bench as vb
from vesk_bench import poll

CLOSE_REQUEST = 0x8006  # 32774, the installer's close request to "Vesk:ipc:<port>"
TALK_TO = vb.IDS["TALK_TO"]
TALK_TEXT = vb.IDS["TALK_TEXT"]
REPORT_TEXT = vb.IDS["IDC_REPORT_TEXT"]
REPORT_OH = vb.IDS["IDC_REPORT_OH"]

# Keys of the settings file that every shutdown writes.
SAVED_KEYS = [
    "Message", "Reply1", "Reply2", "Reply3", "Reply", "SignOpts", "SignFil",
    "AddrFil", "NoteFil", "LogsFil", "MesgFil", "FileDir",
    "ServerHttp", "HttpUrl", "HttpFil", "HttpPic", "HttpZip", "HttpHits", "HttpCache",
    "DynaEnab", "DynaServ", "DynaUrl", "DynaSite", "DynaDomn", "DynaUser", "DynaPass", "DynaAddr", "DynaTime",
    "EmailAddr", "SmtpServer", "Pop3Server", "Pop3UsrNam", "Pop3Passwd", "MailOpts",
    "ClientTimeout", "ClientShowUser", "ClientNoDelay", "ClientVerify", "ClientShowOK", "ClientPopup",
    "ClientRing", "ClientFlash", "ClientWrap",
    "ServerTimeout", "ServerShowUser", "ServerChat", "ServerMessage", "ServerPopnote", "ServerGetFile",
    "ServerPutFile", "ServerPersist", "ServerPopup", "ServerRing", "ServerFlash",
    "MesgPopup", "MesgRing", "MesgFlash", "FileShowUser", "FilePopup", "FileRing", "FileFlash",
    "FileTimeout", "FileBufSize", "AutoList", "AutoSend", "FileAutoClose", "FileMinimize",
    "BlinkIcon", "LogLevel", "LogLines", "MesgWinPos", "LogWinPos", "ReadIntro",
] + ["Recent_%d" % i for i in range(16)]

# Labels and texts of the main window's controls as it opens.
MAIN_TEXTS = [
    (5006, "&Talk"), (5008, "&Messages"), (5019, "&Log"), (5007, "&Setup"), (5280, "&About"),
    (5088, "Vesk Version 1.42"), (5001, "&Dynamic DNS"), (2034, "&I am accepting chat requests"),
]


def help_entry(control_id):
    """The shipped English help text of an id (CR LF removed), or None."""
    path = os.path.join(vb.source_dir(), "data", "veskhelp.eng")
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
    except OSError:
        return None
    for i, line in enumerate(lines):
        if line in ("@%d" % control_id, "@%d-" % control_id):
            j = i
            while j < len(lines) and lines[j].startswith("@"):
                j += 1
            body = []
            while j < len(lines) and not lines[j].startswith("@"):
                body.append(lines[j])
                j += 1
            return "\n".join(body)
    return None


class Startup(vb.VeskCase):

    def popup(self, timeout=30.0):
        """The help popup (dialog 306 with its two text controls), or None."""
        return self.drv.find(cls="#32770", has_control=5100, visible=True, timeout=timeout)

    def popup_text(self, hwnd):
        for row in self.drv.children(hwnd):
            if row["id"] in (5100, 5101) and row["visible"]:
                return self.drv.text(hwnd, row["id"])
        self.fail("help popup shows no text control")

    def dismiss_intro(self, copy, shot=None):
        """Start-up shows the introduction while ReadIntro is below 3; a key press ends it."""
        hwnd = self.popup()
        self.assertIsNotNone(hwnd, "no introduction on a start with ReadIntro below 3")
        self.assertTrue(copy.running())
        if shot:
            self.bench.shot(shot)
        self.drv.key(hwnd, ".", "ESCAPE")
        self.assertTrue(self.drv.gone(hwnd), "the introduction did not close on a key press")

    def test_main_window_shows_port_and_controls_and_closes_on_request(self):
        copy = self.bench.start("main")
        main = copy.main_window()
        self.assertEqual(self.drv.text(main), "Vesk:%d 0/0" % copy.port)
        for control, text in MAIN_TEXTS:
            with self.subTest(control=control):
                self.assertEqual(self.drv.text(main, control), text)
        self.assertEqual(self.drv.text(main, 5315), str(copy.port))
        self.assertEqual(self.drv.checked(main, 2034), 1)
        self.bench.shot("main-window")

        # The check box says what it does, both ways.
        self.drv.check(main, 2034, 0)
        poll(lambda: self.drv.text(main, 2034) == "Press to allow &incoming chat", 10, "the refusing label")
        self.drv.check(main, 2034, 1)
        poll(lambda: self.drv.text(main, 2034) == "&I am accepting chat requests", 10, "the accepting label")

        ipc = copy.ipc_window()
        self.assertFalse(self.drv.rect(ipc)["visible"])
        self.drv.post(ipc, CLOSE_REQUEST)
        self.assertEqual(copy.wait_exit(), 0)
        self.assertFalse(self.drv.exists(main))

    def test_second_start_on_a_port_hands_over_and_ports_are_independent(self):
        first = self.bench.start("first")
        first_main = first.main_window()
        other = self.bench.start("other")
        other_main = other.main_window()
        self.assertNotEqual(first_main, other_main)
        # Side by side, so that the screenshot shows both.
        self.drv.move(first_main, 200, 300)
        self.drv.move(other_main, 700, 300)
        # The copy started last is in front; a second start on the first port brings the first back.
        poll(lambda: self.drv.foreground() == other_main, 20, "the later copy in front")

        second = self.bench.start("second", port=first.port, raw_args=["/p%d" % first.port])
        self.assertEqual(second.wait_exit(), 0)
        poll(lambda: self.drv.foreground() == first_main, 20, "the first copy brought to the front")
        self.bench.shot("second-start")
        self.assertEqual(self.drv.text(first_main), "Vesk:%d 0/0" % first.port)

        # Closing the copy on the other port leaves the first running.
        self.assertEqual(self.close_copy(other), 0)
        self.assertFalse(self.drv.exists(other_main))
        self.assertTrue(first.running())
        self.assertEqual(self.drv.text(first_main), "Vesk:%d 0/0" % first.port)
        self.assertEqual(self.close_copy(first), 0)

    def test_settings_written_at_shutdown_read_back_unchanged(self):
        ini = self.bench.make_ini("settings", intro=True)
        written = vb.read_ini(ini)

        copy = self.bench.start("settings-1", ini=ini)
        self.dismiss_intro(copy, shot="introduction")
        copy.main_window()
        self.assertEqual(self.close_copy(copy), 0)
        first = vb.read_ini(ini)
        missing = [k for k in SAVED_KEYS if k not in first]
        self.assertEqual(missing, [], "keys not written at shutdown")
        for key, value in written.items():
            self.assertEqual(first[key], value, key)
        self.assertEqual(first["ReadIntro"], "1")
        self.assertEqual(first["Recent_0"], "127.0.0.1")

        copy = self.bench.start("settings-2", ini=ini, port=copy.port)
        self.dismiss_intro(copy)
        copy.main_window()
        self.assertEqual(self.close_copy(copy), 0)
        second = vb.read_ini(ini)
        self.assertEqual(second["ReadIntro"], "2")
        changed = {k: (first.get(k), second.get(k)) for k in set(first) | set(second)
                   if k != "ReadIntro" and first.get(k) != second.get(k)}
        self.assertEqual(changed, {}, "settings changed by a start and a shutdown")

    def test_unknown_service_name_is_reported_and_the_copy_runs_on(self):
        ini = self.bench.make_ini("service")
        copy = self.bench.start("service", port=0, raw_args=["/pnosuchservice", "/i", vb.z_path(ini)])
        report = self.drv.find(caption="Vesk", cls="#32770", has_control=5274, visible=True, timeout=30)
        self.assertIsNotNone(report, "no report for an unknown service name")
        text = self.drv.text(report, 5022)
        self.assertTrue(text.startswith("getservbyname failed\nunknown service\nnosuchservice\n"), text)
        self.assertEqual(self.drv.text(report, 5274), "&Oh")
        # Sized to the text: four lines of one height plus 6, the button 10 below the text.
        box = self.drv.rect(report, 5022)
        oh = self.drv.rect(report, 5274)
        lines = text.count("\n") + 1
        height = box["bottom"] - box["top"]
        self.assertEqual((height - 6) % lines, 0, "text height %d for %d lines" % (height, lines))
        self.assertGreaterEqual((height - 6) // lines, 8)
        self.assertEqual(oh["top"] - box["bottom"], 10)
        self.bench.shot("report-unknown-service")

        self.drv.click(report, 5274)
        self.assertTrue(self.drv.gone(report))
        # The port fell back to 0 and the copy starts up on it.
        main = copy.main_window()
        self.assertEqual(self.drv.text(main), "Vesk:0 0/0")
        self.assertEqual(self.close_copy(copy), 0)

    def test_log_folder_that_cannot_be_made_costs_the_caller_nothing(self):
        # Every incoming call is logged, into a folder that cannot be made: the log is
        # skipped without a report, and the caller is greeted and served at once.
        folder = "Z:\\proc\\vesk-e2e"
        copy = self.bench.start("log-folder", settings={"LogLevel": "3", "LogsFil": folder + "\\Vesk.log",
                                                        "MesgPopup": "0", "MesgFlash": "0"})
        main = copy.main_window()
        began = time.monotonic()
        vb.peer_message(copy.port, "logged nowhere, stored all the same")
        self.assertLess(time.monotonic() - began, 10, "the caller waited")
        poll(lambda: self.drv.text(main) == copy.caption(0, "+1"), 20, "the message counted as unread",)
        self.assertIsNone(self.drv.find(caption="Vesk", cls="#32770", has_control=5274, visible=True, timeout=1),
                          "no report on the answering thread")
        # (Closing would ask about the unread message; the bench ends the copy.)

    def test_f1_on_a_control_shows_its_help(self):
        copy = self.bench.start("help")
        main = copy.main_window()
        self.drv.key(main, 2031, "F1", real_input=True)
        popup = self.popup()
        self.assertIsNotNone(popup, "F1 on the Talk button shows no help popup")
        text = self.popup_text(popup)
        expected = help_entry(2031)
        if expected is not None:
            self.assertEqual(text.replace("\r", "").rstrip("\n"), expected.rstrip("\n"))
        else:
            self.assertIn("Sorry, no help for item 2031", text)
        self.bench.shot("help-popup")
        self.drv.key(popup, ".", "ESCAPE")
        self.assertTrue(self.drv.gone(popup), "the help popup did not close on a key press")
        self.assertEqual(self.close_copy(copy), 0)

    def test_calls_are_answered_while_the_introduction_shows(self):
        copy = self.bench.start("intro-call", intro=True, settings={"MesgPopup": "0", "MesgFlash": "0"})
        pop = self.popup()
        self.assertIsNotNone(pop, "no introduction on a start with ReadIntro below 3")
        # It holds nothing up: the main window is there and a caller gets through.
        main = copy.main_window()
        vb.peer_message(copy.port, "left while the introduction showed")
        poll(lambda: self.drv.text(main) == copy.caption(0, "+1"), 20, "the message counted")
        self.assertTrue(self.drv.exists(pop), "the introduction is still open")
        self.bench.shot("introduction-and-a-call")
        self.drv.key(pop, ".", "ESCAPE", real_input=True)
        self.assertTrue(self.drv.gone(pop), "Escape left the introduction open")
        copy.kill()

        again = self.bench.start("intro-enter", intro=True)
        pop = self.popup()
        self.assertIsNotNone(pop)
        self.drv.key(pop, ".", "RETURN", real_input=True)
        self.assertTrue(self.drv.gone(pop), "Enter left the introduction open")
        again.main_window()

    def test_a_switch_in_quotes_and_an_argument_it_does_not_know(self):
        first = self.bench.start("quoted")
        first.main_window()
        target = "127.0.0.1:%d" % vb.free_port()
        # The blank makes Wine hand the switch over in quotes, as a shell user's quotes would.
        second = self.bench.start("quoted-2", port=first.port,
                                  raw_args=["/p%d" % first.port, "/t%s,with text" % target])
        self.assertEqual(second.wait_exit(), 0)
        talk = self.drv.find(caption="Open New Connection", visible=True, timeout=30)
        self.assertIsNotNone(talk, "the quoted switch was dropped")
        self.assertEqual(self.drv.text(talk, TALK_TO), target)
        self.assertEqual(self.drv.text(talk, TALK_TEXT), "with text")
        self.drv.close(talk)

        port = vb.free_port()
        stray = self.bench.start("stray", port=port, raw_args=["/p%d" % port, "second.ini"])
        report = self.drv.find(caption="Vesk", cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=30)
        self.assertIsNotNone(report, "an argument it does not know went without a word")
        text = self.drv.text(report, REPORT_TEXT)
        self.assertIn('"second.ini"', text)
        self.assertIn("/i <settings file>", text)
        self.assertIn(".vesk", text)
        self.bench.shot("unknown-argument")
        self.drv.click(report, REPORT_OH)
        stray.main_window()


if __name__ == "__main__":
    vb.main()
