"""The Setup dialog under Wine, driven as a person would: its ten pages filled
from a settings file, the rules that act while it is open, Apply storing every
page and taking effect at once, refusals, Cancel, OK without a change."""
# It checks which page and field have the focus and opens the help popup: it runs alone.
# ctest: RUN_SERIAL TRUE

import os
import socket

import vesk_bench as vb
from vesk_bench import poll

CAPTION = "Vesk Configuration"
PAGE_IDS = {"Alerts": 311, "Client": 312, "DynDNS": 433, "Email": 313, "Files": 314,
            "HTTP": 430, "Logs": 315, "Messages": 318, "Replies": 316, "Server": 317}
TAB_ORDER = ["Alerts", "Client", "DynDNS", "Email", "Files", "HTTP", "Logs", "Messages", "Replies", "Server"]
TABS = 5031
APPLY = 5298
OK = 1
CANCEL = 2
WM_COMMAND = 0x0111


class Setup:
    """One open Setup dialog and its pages."""

    def __init__(self, case, handle):
        self.case = case
        self.drv = case.drv
        self.handle = handle
        self.pages = {r["id"]: r["handle"] for r in self._page_rows()}
        self.current = None

    def _page_rows(self):
        ids = set(PAGE_IDS.values())
        return [r for r in self.drv.children(self.handle) if r["cls"] == "#32770" and r["id"] in ids]

    def page(self, name):
        return self.pages[PAGE_IDS[name]]

    def shown(self):
        """The name of the page on show."""
        names = {v: k for k, v in PAGE_IDS.items()}
        visible = [names[r["id"]] for r in self._page_rows() if r["visible"]]
        self.current = visible[0] if len(visible) == 1 else None
        return self.current

    def go(self, name):
        """Moves to a page the way the keyboard does: arrow keys on the tab control."""
        if self.current != name:
            now = self.shown()
            steps = TAB_ORDER.index(name) - TAB_ORDER.index(now)
            for _ in range(abs(steps)):
                self.drv.key(self.handle, TABS, "RIGHT" if steps > 0 else "LEFT")
            poll(lambda: self.shown() == name, 10, "the %s page on show" % name)
        return self.page(name)

    def texts(self, name):
        """Every control text of a page, by control id (one look at the page)."""
        return {r["id"]: r["text"] for r in self.drv.children(self.page(name))}

    def text(self, name, control):
        return self.drv.text(self.page(name), control)

    def set_text(self, name, control, text):
        self.drv.set_text(self.go(name), control, text)

    def checked(self, name, control):
        return self.drv.checked(self.page(name), control)

    def check(self, name, control, state):
        self.drv.check(self.go(name), control, state)

    def enabled(self, name, control):
        return self.drv.ok("enabled", self.page(name), control).strip() == "1"

    def apply_enabled(self):
        return self.drv.ok("enabled", self.handle, APPLY).strip() == "1"


WM_SYSCOMMAND = 0x0112
WM_KILLFOCUS = 0x0008
WM_SETCURSOR = 0x0020
WM_MOUSEMOVE = 0x0200
SC_MINIMIZE = 61472
SC_CLOSE = 61536
SC_RESTORE = 61728

# A settings file in which every page has values other than the defaults.
KNOWN = {
    "ClientRing": "0", "ServerPopup": "0", "MesgFlash": "0", "MesgPopup": "0", "FileFlash": "0",
    "BlinkIcon": "0",
    "ClientShowUser": "0", "ClientNoDelay": "1", "ClientWrap": "9", "ClientTimeout": "75",
    "DynaServ": "127.0.0.1:9", "DynaUrl": "/nic/update?h=%s&a=%s", "DynaSite": "myhost",
    "DynaDomn": ".example.com", "DynaUser": "jo", "DynaPass": "opensesame", "DynaEnab": "1",
    "EmailAddr": "\"Jo  Smith\"<jo@example.org>", "SmtpServer": "smtp.example.org",
    "Pop3Server": "pop.example.org", "Pop3UsrNam": "jo", "MailOpts": "0",
    "AutoList": "1", "FileMinimize": "1", "FileBufSize": "2048", "FileTimeout": "300",
    "ServerHttp": "12", "LogLevel": "70", "HttpUrl": "http://example.com/", "HttpFil": "page.htm",
    "HttpHits": "42", "HttpCache": "7", "HttpPort": "8080", "LogLines": "500",
    "Message": "Call me\\r\\nplease", "Reply1": "Not now", "Reply2": "Later", "Reply3": "Tomorrow",
    "Reply": "2", "SignFil": "sig.txt", "SignOpts": "5",
    "ServerChat": "0", "ServerShowUser": "0", "ServerPersist": "0", "ServerTimeout": "90",
}

# What each page shows for KNOWN: (page, control, kind, expected); kind "t" text, "c" check.
SHOWN = [
    ("Alerts", 3017, "c", 0), ("Alerts", 3008, "c", 1), ("Alerts", 3007, "c", 0), ("Alerts", 5202, "c", 0),
    ("Alerts", 5062, "c", 0), ("Alerts", 3023, "c", 0),
    ("Client", 3014, "c", 0), ("Client", 3015, "c", 1), ("Client", 3021, "c", 1), ("Client", 3022, "c", 0),
    ("Client", 3024, "c", 0), ("Client", 3012, "t", "75"),
    ("DynDNS", 5341, "t", "127.0.0.1:9"), ("DynDNS", 5342, "t", "/nic/update?h=%s&a=%s"),
    ("DynDNS", 5338, "t", "myhost"), ("DynDNS", 5352, "t", ".example.com"), ("DynDNS", 5343, "t", "jo"),
    ("DynDNS", 5340, "t", "opensesame"), ("DynDNS", 5362, "c", 1), ("DynDNS", 5362, "t", "DNS ENABLED"),
    ("Email", 5213, "t", "Jo Smith"), ("Email", 5211, "t", "jo@example.org"),
    ("Email", 5212, "t", "smtp.example.org"), ("Email", 5214, "t", "pop.example.org"), ("Email", 5216, "t", "jo"),
    ("Email", 5217, "c", 0), ("Email", 5218, "c", 0),
    ("Files", 5069, "c", 1), ("Files", 5070, "c", 1), ("Files", 3018, "c", 1), ("Files", 5064, "t", "2048"),
    ("Files", 5063, "t", "300"),
    ("HTTP", 5318, "c", 0), ("HTTP", 5334, "c", 1), ("HTTP", 5325, "c", 1), ("HTTP", 5333, "t", "http://example.com/"),
    ("HTTP", 5319, "t", "page.htm"), ("HTTP", 5379, "t", "8080"), ("HTTP", 5330, "t", "Reset Hitcount           42"),
    ("Logs", 5084, "c", 0), ("Logs", 5082, "c", 1), ("Logs", 5081, "c", 1), ("Logs", 5322, "c", 0),
    ("Logs", 5085, "t", "500"),
    ("Messages", 5092, "c", 1),
    ("Replies", 5035, "t", "Call me\r\nplease"), ("Replies", 2014, "t", "Not now"), ("Replies", 3000, "c", 0),
    ("Replies", 3001, "c", 1), ("Replies", 3002, "c", 0), ("Replies", 2040, "t", "sig.txt"),
    ("Replies", 2042, "c", 1), ("Replies", 2043, "c", 0), ("Replies", 2044, "c", 1),
    ("Server", 3013, "c", 0), ("Server", 5318, "c", 0), ("Server", 3005, "c", 0), ("Server", 3016, "c", 0),
    ("Server", 5276, "c", 0), ("Server", 3009, "t", "90"),
]


# The security settings of mail and dynamic DNS, and what Setup shows for them.
PIN = "9F:86:D0:81:88:4C:7D:65:9A:2F:EA:A0:C5:5A:D0:15:A3:BF:4F:1B:2B:0B:82:2C:D1:5D:6C:15:B0:F0:0A:08"
SECURE_KNOWN = {
    "SmtpServer": "smtp.example.org", "SmtpSecure": "1", "Pop3Secure": "2", "SmtpUsrNam": "ann",
    "DynaProto": "1", "DynaSecure": "1", "DynaNic": "dyn.example.net:8443", "DynaHost": "pat.example.net",
    "DynaCheck": "https://check.example.net/", "DynaStop": "3", "DynaEnab": "1",
}
SECURE_LISTS = [
    ("Email", 5380, 1, ["none", "STARTTLS", "TLS from the start (port 465)"]),
    ("Email", 5383, 2, ["none", "STLS", "TLS from the start (port 995)"]),
    ("DynDNS", 5385, 1, ["Classic (URL path)", "Common (/nic/update)"]),
    ("DynDNS", 5387, 1, ["none (HTTP)", "HTTPS"]),
]
SECURE_SHOWN = [
    ("Email", 5381, "ann"), ("Email", 5382, ""), ("Email", 5384, ""),
    ("DynDNS", 5386, "dyn.example.net:8443"), ("DynDNS", 5388, "pat.example.net"),
    ("DynDNS", 5389, "https://check.example.net/"),
]


def greeting(port):
    """The greeting line a caller gets from the copy at `port`."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        return s.makefile("rb").readline().decode("latin-1").rstrip("\r\n")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class SetupDialog(vb.VeskCase):

    def open_setup(self, copy, via=2032):
        main = copy.main_window()
        self.drv.click(main, via)
        handle = self.drv.find(caption=CAPTION, visible=True, timeout=30)
        self.assertIsNotNone(handle, "Setup did not open")
        setup = Setup(self, handle)
        self.assertEqual(len(setup.pages), 10, "the ten pages")
        return setup

    def hover_tip(self, setup, name, control):
        """The status line after the mouse has rested on a control."""
        page = setup.go(name)
        handle = next(c["handle"] for c in self.drv.children(page) if c["id"] == control)
        for _ in range(4):
            self.drv.send(handle, WM_SETCURSOR, handle, (WM_MOUSEMOVE << 16) | 1)
        return self.drv.text(setup.handle, 5264)

    def f1_help(self, setup, name, control, text_control):
        """The help popup's text for F1 on a control (5100 centred, 5101 left-aligned); closes it."""
        page = setup.go(name)
        self.drv.ok("focus", page, control)
        poll(lambda: (self.drv.focused() or (0, 0, ""))[1] == control, 20, "control %d focused" % control)
        self.drv.key(page, control, "F1", real_input=True)
        popup = self.drv.find(cls="#32770", has_control=text_control, visible=True, timeout=20)
        self.assertIsNotNone(popup, "F1 showed no help")
        text = self.drv.text(popup, text_control)
        self.drv.command(popup, 1)
        self.assertTrue(self.drv.gone(popup))
        return text

    def report(self, caption, timeout=20):
        return self.drv.find(caption=caption, cls="#32770", visible=True, timeout=timeout)

    def test_pages_show_the_settings_file_and_apply_waits_for_the_user(self):
        copy = self.bench.start("pages", settings=KNOWN)
        setup = self.open_setup(copy)
        self.assertEqual(setup.shown(), "Alerts", "the first opening starts on the first page")
        texts = {name: setup.texts(name) for name in TAB_ORDER}
        for name, control, kind, expected in SHOWN:
            with self.subTest(page=name, control=control):
                if kind == "t":
                    self.assertEqual(texts[name][control].replace("\\r\\n", "\r\n"), expected)
                else:
                    self.assertEqual(setup.checked(name, control), expected)
        self.assertEqual(self.drv.text(setup.handle, 5315), str(copy.port), "the port label")
        # The HTTP page's rules for a server that is off with redirect ticked.
        for control in (5325, 5334, 5333, 5319, 5328, 5321):
            self.assertFalse(setup.enabled("HTTP", control), control)
        self.assertTrue(setup.enabled("HTTP", 5318))
        # Filling the controls is not a change of the user's.
        self.assertFalse(setup.apply_enabled(), "Apply lit by opening")
        setup.go("HTTP")
        self.bench.shot("http-page")

        # A page's controls have their tips in the dialog's status line and their help on F1.
        self.assertEqual(self.hover_tip(setup, "Client", 3014), "Tell the people you call your login name.")
        self.assertIn("Disconnect after ... seconds", self.f1_help(setup, "Client", 3012, 5100))
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))

    def test_rules_act_while_the_dialog_is_open_and_cancel_discards(self):
        copy = self.bench.start("rules", settings={"HttpHits": "42", "HttpCache": "7", "FileBufSize": "1000",
                                                   "ReadIntro": "3"})
        before = file_bytes(copy.ini)
        setup = self.open_setup(copy)

        # The two "Accept WWW HTTP" boxes are one, and the HTTP page follows them.
        server = setup.go("Server")
        self.drv.check(server, 5318, 1)
        self.assertTrue(setup.apply_enabled(), "a click lights Apply")
        self.assertEqual(setup.checked("HTTP", 5318), 1)
        http = setup.go("HTTP")
        self.assertTrue(setup.enabled("HTTP", 5319) and setup.enabled("HTTP", 5334))
        self.assertFalse(setup.enabled("HTTP", 5333))
        self.drv.check(http, 5334, 1)
        self.assertTrue(setup.enabled("HTTP", 5333))
        self.assertFalse(setup.enabled("HTTP", 5319) or setup.enabled("HTTP", 5328) or setup.enabled("HTTP", 5321))
        self.drv.check(http, 5318, 0)
        self.assertEqual(setup.checked("Server", 5318), 0)
        self.assertFalse(setup.enabled("HTTP", 5325) or setup.enabled("HTTP", 5333))
        self.drv.click(http, 5330)
        poll(lambda: setup.text("HTTP", 5330) == "Reset Hitcount            0", 10, "the hit count reset")

        # Spins: the buffer size in multiples of 256, the time-outs by 15.
        files = setup.go("Files")
        for key, expected in (("UP", "1024"), ("DOWN", "768"), ("DOWN", "512")):
            self.drv.key(files, 5064, key)
            poll(lambda: self.drv.text(files, 5064) == expected, 10, "buffer %s to %s" % (key, expected))
        self.drv.set_text(files, 5064, "32767")
        self.drv.key(files, 5064, "DOWN")
        poll(lambda: self.drv.text(files, 5064) == "32512", 10, "32767 down to 32512")
        self.drv.set_text(files, 5064, "100")
        buffer_field = [c["handle"] for c in self.drv.children(files) if c["id"] == 5064][0]
        self.drv.send(buffer_field, WM_KILLFOCUS)
        poll(lambda: self.drv.text(files, 5064) == "256", 10, "100 raised to 256 on leaving the field")
        self.drv.key(files, 5063, "UP")
        poll(lambda: self.drv.text(files, 5063) == "615", 10, "the time-out up by 15")

        # The DynDNS lock opens the three fields with help 12346, and closes them again.
        dyn = setup.go("DynDNS")
        self.drv.type(dyn, 5341, "x")
        self.assertEqual(self.drv.text(dyn, 5341), "members.example.net", "locked at opening")
        self.drv.command(dyn, 5345)
        popup = self.drv.find(cls="#32770", has_control=5100, visible=True, timeout=20) or \
            self.drv.find(cls="#32770", has_control=5101, visible=True, timeout=5)
        self.assertIsNotNone(popup, "no help popup for the unlocked fields")
        help_text = self.drv.text(popup, 5100) + self.drv.text(popup, 5101)
        self.assertIn("locked Dynamic DNS fields are now open", help_text)
        self.bench.shot("dyndns-unlocked")
        self.drv.close(popup)
        self.assertTrue(self.drv.gone(popup))
        self.drv.type(dyn, 5341, "x")
        poll(lambda: "x" in self.drv.text(dyn, 5341), 10, "the unlocked field takes typing")
        self.drv.command(dyn, 5345)
        before_typing = self.drv.text(dyn, 5341)
        self.drv.type(dyn, 5352, "y")
        self.drv.type(dyn, 5341, "z")
        self.assertEqual(self.drv.text(dyn, 5341), before_typing, "locked again")
        # The three-state switch names its state after every click.
        texts = []
        for _ in range(3):
            self.drv.click(dyn, 5362)
            poll(lambda: self.drv.text(dyn, 5362) != (texts[-1] if texts else "Press to Enable"), 10, "switch")
            texts.append(self.drv.text(dyn, 5362))
        self.assertEqual(texts, ["DNS ENABLED", "DNS AUTOMATIC", "Press to Enable"])

        # A "..." button opens its picker with its title; cancelling it changes nothing.
        client = setup.go("Client")
        address_book = self.drv.text(client, 5260)
        self.drv.click(client, 5261)
        picker = self.drv.find(caption="Save Address Book To:", visible=True, timeout=30)
        self.assertIsNotNone(picker, "no picker for the address book")
        self.bench.shot("picker")
        self.drv.close(picker)
        self.assertTrue(self.drv.gone(picker))
        self.assertEqual(self.drv.text(client, 5260), address_book)

        # One default reply at most, and it can be unticked.
        replies = setup.go("Replies")
        self.assertEqual(setup.checked("Replies", 3000), 1)
        self.drv.check(replies, 3002, 1)
        self.assertEqual([setup.checked("Replies", c) for c in (3000, 3001, 3002)], [0, 0, 1])
        self.drv.check(replies, 3002, 0)
        self.assertEqual([setup.checked("Replies", c) for c in (3000, 3001, 3002)], [0, 0, 0])
        self.bench.shot("pending-changes")

        # Cancel: nothing of it reaches the file; the reset hit count has taken effect.
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))
        self.assertEqual(file_bytes(copy.ini), before)
        setup = self.open_setup(copy)
        self.assertEqual(setup.shown(), "Replies", "a new opening starts on the page shown last")
        self.assertEqual(setup.checked("Server", 5318), 0)
        self.assertEqual(setup.checked("Replies", 3000), 1)
        self.assertEqual(setup.text("Files", 5064), "1000")
        self.assertEqual(setup.text("HTTP", 5330), "Reset Hitcount            0")
        self.drv.close(setup.handle)
        self.assertTrue(self.drv.gone(setup.handle))
        self.assertEqual(file_bytes(copy.ini), before)

    def test_bad_numbers_are_refused_with_nothing_written(self):
        copy = self.bench.start("numbers")
        before = file_bytes(copy.ini)
        setup = self.open_setup(copy)
        setup.check("Alerts", 3017, 0)  # a change that must not be stored either
        cases = [("Client", 3012, "-5", "\"Disconnect after\" on the Client page must be a whole number from 0 to 3600"),
                 ("Files", 5064, "99999999999", "\"File Transfer Buffer size\" on the Files page must be a whole "
                  "number from 256 to 32767"),
                 ("Logs", 5085, "12a", "\"Limit log display to\" on the Logs page must be a whole number from 1 to "
                  "32767")]
        for name, control, text, message in cases:
            with self.subTest(field=control, text=text):
                setup.set_text(name, control, text)
                setup.go("Alerts")
                self.drv.click(setup.handle, APPLY)
                box = self.report("Vesk Setup")
                self.assertIsNotNone(box, "no refusal for %r" % text)
                self.assertIn(message, self.drv.text(box, 5022))
                if text == "-5":
                    self.bench.shot("refused-number")
                self.drv.click(box, 5274)
                self.assertTrue(self.drv.gone(box))
                self.assertEqual(setup.shown(), name, "the field's page is shown")
                if self.drv.foreground() == setup.handle:
                    poll(lambda: (self.drv.focused() or (0, 0, ""))[1] == control, 10, "the field focused")
                self.assertEqual(file_bytes(copy.ini), before, "nothing of a refused Apply is written")
                self.assertTrue(setup.apply_enabled(), "the changes are still pending")
                setup.set_text(name, control, {"Client": "60", "Files": "1024", "Logs": "1000"}[name])
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))

        # OK with nothing changed leaves a file edited by hand as it is.
        with open(copy.ini, "ab") as f:
            f.write(b"; edited by hand\r\n")
        edited = file_bytes(copy.ini)
        setup = self.open_setup(copy)
        self.drv.click(setup.handle, OK)
        self.assertTrue(self.drv.gone(setup.handle))
        self.assertEqual(file_bytes(copy.ini), edited)

    def test_apply_stores_every_page_and_takes_effect_at_once(self):
        copy = self.bench.start("apply", settings=KNOWN)
        main = copy.main_window()
        self.assertEqual(greeting(copy.port), "Veskd 0002 c5be Vesk", "ServerChat off, no user name")
        setup = self.open_setup(copy)

        setup.check("Alerts", 3017, 1)
        setup.check("Alerts", 3023, 1)
        setup.check("Client", 3015, 0)
        setup.check("Client", 3022, 1)
        self.drv.key(setup.page("Client"), 3012, "UP")
        poll(lambda: setup.text("Client", 3012) == "90", 10, "the client time-out spun up")
        setup.set_text("DynDNS", 5338, "otherhost")
        self.drv.click(setup.page("DynDNS"), 5362)
        poll(lambda: setup.text("DynDNS", 5362) == "DNS AUTOMATIC", 10, "the switch on automatic")
        name, address = "N" * 63 + "e", "a" * 50 + "@example.org."
        setup.set_text("Email", 5213, name)
        setup.set_text("Email", 5211, address)
        setup.set_text("Email", 5215, "secret")
        setup.check("Email", 5217, 1)
        folder = os.path.join(self.bench.tmp, "apply", "incoming")
        setup.set_text("Files", 5078, vb.z_path(folder) + "\\\\")
        self.drv.key(setup.page("Files"), 5064, "DOWN")
        poll(lambda: setup.text("Files", 5064) == "1792", 10, "the buffer size spun down")
        setup.set_text("HTTP", 5379, "8081")
        setup.set_text("Logs", 5085, "400")
        setup.check("Logs", 5084, 1)
        setup.check("Messages", 5092, 0)
        setup.check("Replies", 3002, 1)
        setup.set_text("Replies", 2015, "Soon, really")
        setup.check("Server", 3005, 1)
        setup.check("Server", 3013, 1)
        self.bench.shot("before-apply")
        self.drv.click(setup.handle, APPLY)
        poll(lambda: not setup.apply_enabled(), 20, "Apply done")

        ini = vb.read_ini(copy.ini)
        expected = {
            "ClientRing": "1", "BlinkIcon": "1", "ClientNoDelay": "0", "ClientWrap": "3", "ClientTimeout": "90",
            "DynaSite": "otherhost", "DynaEnab": "2", "DynaServ": "127.0.0.1:9",
            "EmailAddr": "\"%s\"<%s>" % (name, address), "MailOpts": "32",
            "FileDir": vb.z_path(folder) + "\\", "FileBufSize": "1792",
            "HttpPort": "8081", "ServerHttp": "12", "LogLevel": "71", "LogLines": "400",
            "Reply": "3", "Reply2": "Soon, really", "ServerChat": "1", "ServerShowUser": "1",
            "HttpHits": "42", "AutoList": "1", "SignOpts": "5",
        }
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(ini.get(key), value)
        self.assertNotIn("secret", file_bytes(copy.ini).decode("latin-1"), "the password is scrambled")
        self.assertRegex(ini["Pop3Passwd"], r"^([0-7]{3}){6}$")

        # At once: the greeting, the dynamic-DNS window, the blinking timer.
        self.assertRegex(greeting(copy.port), r"^Veskd 0002 c5bf (?!Vesk$)\S+")
        # Automatic mode opens the dynamic-DNS window hidden: it updates by its timer.
        dyn = self.drv.find(caption="Vesk DynDNS", cls="#32770", timeout=20)
        self.assertIsNotNone(dyn, "DNS AUTOMATIC did not open the dynamic-DNS window")
        self.assertIsNone(self.report("Vesk DynDNS", timeout=1), "automatic mode keeps the window hidden")
        vb.peer_message(copy.port, "blink")
        poll(lambda: self.drv.text(main) == copy.caption(0, "+1"), 20, "the one-second timer shows the message")

        # Apply again without a change: nothing is written, the window is not opened again.
        saved = file_bytes(copy.ini)
        self.drv.click(setup.handle, OK)
        self.assertTrue(self.drv.gone(setup.handle))
        self.assertEqual(file_bytes(copy.ini), saved)
        self.assertEqual(len([w for w in self.drv.windows() if w["caption"] == "Vesk DynDNS"]), 1,
                         "the window is not opened again")

        # A second opening brings the open one to the front; it starts on the page shown last.
        setup = self.open_setup(copy)
        self.assertEqual(setup.shown(), "Server")
        self.drv.click(main, 5007)
        poll(lambda: self.drv.foreground() == setup.handle, 10, "the open Setup brought to the front")
        self.assertEqual(len([w for w in self.drv.windows() if w["caption"] == CAPTION]), 1)
        self.assertEqual(setup.text("Client", 3012), "90")
        self.assertEqual(setup.text("Email", 5213), name)
        self.assertEqual(setup.text("Files", 5078), vb.z_path(folder) + "\\")
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))

    def choose(self, setup, name, control, index):
        """Picks a drop-down list's item with the arrow keys, as a person does."""
        page = setup.go(name)
        now = self.drv.items(page, control)[0]
        for _ in range(abs(index - now)):
            self.drv.key(page, control, "DOWN" if index > now else "UP")
        poll(lambda: self.drv.items(page, control)[0] == index, 10, "item %d of %d" % (index, control))

    def test_mail_and_dyndns_security_fields_apply_to_the_file(self):
        copy = self.bench.start("secure", settings=dict(SECURE_KNOWN))
        setup = self.open_setup(copy)
        for name, control, selected, texts in SECURE_LISTS:
            with self.subTest(control=control):
                self.assertEqual(self.drv.items(setup.page(name), control), (selected, texts))
        for name, control, expected in SECURE_SHOWN:
            with self.subTest(control=control):
                self.assertEqual(setup.text(name, control), expected)
        self.assertFalse(setup.apply_enabled(), "Apply lit by opening")
        # The grown dialog holds every page: one picture of each.
        for name in TAB_ORDER:
            setup.go(name)
            self.bench.shot("page-" + name.lower())

        # A new control has its tip on hover and its help on F1.
        self.assertEqual(self.hover_tip(setup, "Email", 5380), "How mail is sent: in the clear, upgraded with "
                         "STARTTLS, or TLS from the start (port 465).")
        self.assertIn("64 hexadecimal digits", self.f1_help(setup, "Email", 5384, 5101))

        # A list change counts as a change; a fingerprint that is none refuses the Apply.
        self.choose(setup, "Email", 5380, 2)
        self.assertTrue(setup.apply_enabled(), "a new list item lights Apply")
        setup.set_text("Email", 5384, "AB:CD")
        self.drv.click(setup.handle, APPLY)
        box = self.report("Vesk Setup")
        self.assertIsNotNone(box, "no refusal of a bad fingerprint")
        self.assertIn("\"Pinned fingerprint\" on the Email page must be a SHA-256 fingerprint",
                      self.drv.text(box, 5022))
        self.drv.click(box, 5274)
        self.assertTrue(self.drv.gone(box))
        self.assertEqual(vb.read_ini(copy.ini).get("SmtpSecure"), "1", "nothing of a refused Apply is written")

        self.choose(setup, "Email", 5383, 1)
        setup.set_text("Email", 5381, "ann@example.test")
        setup.set_text("Email", 5382, "smtp-covert")
        setup.set_text("Email", 5384, PIN)
        self.choose(setup, "DynDNS", 5385, 1)
        self.choose(setup, "DynDNS", 5387, 0)
        setup.set_text("DynDNS", 5386, "127.0.0.1:8053")
        setup.set_text("DynDNS", 5388, "ann.example.net")
        setup.set_text("DynDNS", 5389, "http://127.0.0.1:8054/ip")
        setup.go("Email")
        self.bench.shot("email-page-filled")
        self.drv.click(setup.handle, APPLY)
        poll(lambda: not setup.apply_enabled(), 20, "Apply done")

        ini = vb.read_ini(copy.ini)
        expected = {"SmtpSecure": "2", "Pop3Secure": "1", "SmtpUsrNam": "ann@example.test", "MailPin": PIN,
                    "DynaProto": "1", "DynaSecure": "0", "DynaNic": "127.0.0.1:8053", "DynaHost": "ann.example.net",
                    "DynaCheck": "http://127.0.0.1:8054/ip", "DynaStop": "0", "SmtpServer": "smtp.example.org"}
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(ini.get(key), value)
        self.assertNotIn("smtp-covert", file_bytes(copy.ini).decode("latin-1"), "the password is scrambled")
        self.assertRegex(ini["SmtpPasswd"], r"^([0-7]{3}){11}$")
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))

        # Read back at the next opening, the password too (as dots).
        setup = self.open_setup(copy)
        self.assertEqual(self.drv.items(setup.page("Email"), 5380)[0], 2)
        self.assertEqual(self.drv.items(setup.page("DynDNS"), 5387)[0], 0)
        self.assertEqual(setup.text("Email", 5382), "smtp-covert")
        self.drv.click(setup.handle, CANCEL)
        self.assertTrue(self.drv.gone(setup.handle))

    def test_tray_option_no_shutdown_and_the_save_at_shutdown(self):
        copy = self.bench.start("tray")
        main = copy.main_window()
        setup = self.open_setup(copy)
        setup.check("Server", 3016, 1)
        setup.check("Server", 5276, 1)
        setup.check("Alerts", 5030, 0)
        self.drv.click(setup.handle, OK)
        self.assertTrue(self.drv.gone(setup.handle))
        self.assertEqual(vb.read_ini(copy.ini)["ServerPersist"], "1")

        self.drv.post(main, WM_SYSCOMMAND, SC_MINIMIZE, 0)
        poll(lambda: not self.drv.rect(main)["visible"], 20, "minimising goes to the tray")
        self.drv.command(main, SC_RESTORE)
        poll(lambda: self.drv.rect(main)["visible"], 20, "back from the tray")
        # No Shutdown: the close box minimises (to the tray) instead of ending the program.
        self.drv.post(main, WM_SYSCOMMAND, SC_CLOSE, 65536)
        poll(lambda: not self.drv.rect(main)["visible"], 20, "close minimises")
        self.assertTrue(copy.running())
        self.drv.command(main, SC_RESTORE)
        poll(lambda: self.drv.rect(main)["visible"], 20, "restored")

        # The tray option off again: minimising leaves a normal minimised window.
        setup = self.open_setup(copy)
        setup.check("Server", 3016, 0)
        self.drv.click(setup.handle, OK)
        self.assertTrue(self.drv.gone(setup.handle))
        self.drv.post(main, WM_SYSCOMMAND, SC_MINIMIZE, 0)
        poll(lambda: self.drv.rect(main)["iconic"] and self.drv.rect(main)["visible"], 20, "minimised normally")

        # The close request still ends it, also with Setup open; the save at shutdown keeps
        # what Setup applied and nothing that was not applied.
        self.drv.command(main, SC_RESTORE)
        setup = self.open_setup(copy)
        setup.check("Alerts", 5030, 1)
        setup.check("Alerts", 3017, 0)
        self.assertEqual(self.close_copy(copy), 0)
        ini = vb.read_ini(copy.ini)
        self.assertEqual((ini["ServerPersist"], ini["ClientFlash"], ini["ClientRing"]), ("1", "0", "1"))

    def test_web_server_follows_apply(self):
        port = vb.free_port()
        copy = self.bench.start("web", settings={"HttpPort": str(port), "HttpFil": "vesk.htm"})
        setup = self.open_setup(copy)
        setup.check("Server", 5318, 1)
        self.drv.click(setup.handle, APPLY)

        def answers():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                    s.sendall(b"GET / HTTP/1.0\r\n\r\n")
                    return s.recv(64).startswith(b"HTTP/1.0")
            except OSError:
                return False

        poll(answers, 20, "the web server answering after Apply")
        setup.check("HTTP", 5318, 0)
        self.drv.click(setup.handle, APPLY)
        poll(lambda: not answers(), 20, "the web server stopped after Apply")
        self.drv.click(setup.handle, CANCEL)


if __name__ == "__main__":
    vb.main()
