# ctest: RESOURCE_LOCK setup_dialog;dyndns_window
"""The DynDNS window under Wine speaking the providers' common protocol over
HTTPS to a stand-in on loopback, whose certificate a test authority in the
private Wine prefix's Root store vouches for (for this run only): every
answer shows in plain words; in automatic mode a badauth stops the updates,
across a restart, until the settings are changed in Setup."""

import base64
import os
import subprocess
import sys

import mail_servers as ms
import vesk_bench as vb
from test_setup_dialog import CAPTION as SETUP_CAPTION
from test_setup_dialog import Setup
from vesk_bench import poll

MAIN_IDENTITY = 5001
MAIN_SETUP = 2032
UPDATE = 5347
TIME = 5366
LIST = 5349
DYNA_NIC = 5386
WM_TIMER = 0x0113
DYNDNS_TIMER = 5
HOST = "pat.example.net"
USER = "ann"
PASSWORD = "pa55-w0rd"
STOPPED = "Automatic updates have stopped: change the DynDNS settings or press Activate/Update."

# Each answer, what the window says of it, and whether automatic updates stop after it.
ANSWERS = [
    ("good 203.0.113.7", "The host name now points at the new address.", False),
    ("nochg 203.0.113.7", "The host name already pointed at this address: nothing changed.", False),
    ("notfqdn", "The host name is not a full domain name (like me.example.net).", False),
    ("nohost", "The provider knows no such host name in this account.", True),
    ("numhost", "Too many host names in one request.", False),
    ("abuse", "The provider has blocked this host name for too many updates.", True),
    ("badagent", "The provider does not accept this program's requests.", True),
    ("dnserr", "The provider's name server failed; try again later.", False),
    ("911", "The provider has a problem or is down for maintenance; try again later.", True),
    ("badauth", "The provider refused the user name or password.", True),
    ("what?", "The provider gave an answer this program does not know.", False),
]


class Standin:
    """dyndns_standin.py over TLS with the good certificate, answering in turn."""

    def __init__(self, case, answers):
        self.record = os.path.join(case.bench.tmp, "record-%d.txt" % id(self))
        open(self.record, "wb").close()
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dyndns_standin.py")
        self.proc = subprocess.Popen([sys.executable, script, case.cert("good.pem"), case.cert("good.key"),
                                      self.record] + list(answers), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        case.addCleanup(self.stop)
        self.port = int(self.proc.stdout.readline())

    def requests(self):
        with open(self.record, "rb") as f:
            return [r for r in f.read().decode("latin-1").split("\n--end--\n") if r]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        self.proc.stdout.close()


class DynDnsTls(vb.VeskCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certs = ms.trusted_certs(cls.bench)

    @classmethod
    def tearDownClass(cls):
        ms.untrust_authority(cls.bench, cls.cert("ca.pem"))
        super().tearDownClass()

    @classmethod
    def cert(cls, name):
        return os.path.join(cls.certs, name)

    def settings(self, mode, port):
        return {"DynaEnab": str(mode), "DynaProto": "1", "DynaSecure": "1", "DynaNic": "localhost:%d" % port,
                "DynaHost": HOST, "DynaUser": USER, "DynaPass": PASSWORD, "DynaAddr": "0", "DynaTime": "0",
                "DynaStop": "0"}

    def window(self, visible=True):
        w = self.drv.find(caption="Vesk DynDNS", visible=visible, timeout=30)
        self.assertIsNotNone(w, "no DynDNS window")
        return w

    def entries(self, w):
        return self.drv.items(w, LIST)[1]

    def wait_for_entry(self, w, text, timeout=30):
        poll(lambda: text in self.entries(w), timeout, "%r in the DynDNS list" % text)

    def test_every_answer_shows_in_plain_words(self):
        standin = Standin(self, [a for a, _, _ in ANSWERS])
        copy = self.bench.start("manual", settings=self.settings(1, standin.port))
        self.drv.click(copy.main_window(), MAIN_IDENTITY)
        w = self.window()
        token = base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        for n, (answer, words, stops) in enumerate(ANSWERS, 1):
            with self.subTest(answer=answer):
                self.drv.click(w, UPDATE)
                self.wait_for_entry(w, words)
                entries = self.entries(w)
                self.assertIn("HOST %s: %s" % (HOST, answer), entries)
                self.assertEqual(STOPPED in entries, stops)
                self.assertFalse(any(PASSWORD in e or token in e for e in entries))
                self.assertEqual(len(standin.requests()), n)
                if answer == "badauth":
                    self.bench.shot("badauth")
        request = standin.requests()[0]
        self.assertTrue(request.startswith("GET /nic/update?hostname=%s HTTP/1.0\r\n" % HOST), request)
        self.assertIn("\r\nAuthorization: Basic %s\r\n" % token, request + "\r\n")
        self.assertIn("\r\nUser-Agent: Vesk/1.42", request)

    def tick(self, w):
        """One minute's timer tick, handled before this returns."""
        self.drv.send(w, WM_TIMER, DYNDNS_TIMER, 0)

    def test_automatic_mode_stops_after_badauth_until_the_settings_change(self):
        refusing = Standin(self, ["badauth"])
        first = self.bench.start("auto", settings=self.settings(2, refusing.port))
        w = self.window(visible=False)
        self.wait_for_entry(w, STOPPED)
        self.assertIn("The provider refused the user name or password.", self.entries(w))
        for _ in range(3):
            self.tick(w)
        self.assertEqual(self.close_copy(first), 0)
        self.assertEqual(vb.read_ini(first.ini)["DynaStop"], "3", "the stop is kept in the settings")

        # After a restart the stop still holds: the ticks ask nobody.
        again = self.bench.start("auto-again", ini=first.ini)
        w = self.window(visible=False)
        poll(lambda: "Last IP Check  was at" in self.drv.text(w, TIME), 30, "the first automatic check")
        for _ in range(3):
            self.tick(w)

        # A changed setting in Setup lifts it: the next tick updates at the new server.
        accepting = Standin(self, ["good 203.0.113.7"])
        self.drv.click(again.main_window(), MAIN_SETUP)
        handle = self.drv.find(caption=SETUP_CAPTION, visible=True, timeout=30)
        self.assertIsNotNone(handle, "Setup did not open")
        Setup(self, handle).set_text("DynDNS", DYNA_NIC, "localhost:%d" % accepting.port)
        self.drv.click(handle, 1)
        self.assertTrue(self.drv.gone(handle))
        self.assertEqual(vb.read_ini(again.ini)["DynaStop"], "0")
        self.tick(w)
        self.wait_for_entry(w, "The host name now points at the new address.")
        self.assertEqual(len(accepting.requests()), 1)
        self.assertEqual(len(refusing.requests()), 1, "no update was sent while stopped")
        self.drv.click(again.main_window(), MAIN_IDENTITY)
        poll(lambda: self.drv.rect(w)["visible"], 10, "the window shown")
        self.bench.shot("automatic-good")


if __name__ == "__main__":
    vb.main()
