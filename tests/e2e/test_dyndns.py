# ctest: RESOURCE_LOCK dyndns_window
"""The DynDNS window of the real program under Wine, against a stand-in
dynamic-DNS service on loopback that checks every byte of the request."""

import base64
import os
import socket
import threading

import vesk_bench as vb
from vesk_bench import poll

MAIN_IDENTITY = 5001
UPDATE = 5347
DEACTIVATE = 5348
CANCEL = 5361
TIME = 5366
LIST = 5349
WM_TIMER = 0x0113
DYNDNS_TIMER = 5

USER = "someone"
PASSWORD = "pa55:word%s"
URL = "/nic/update?host=%s&do=%s&raw=%n%x%25"
CONFIRM = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n\r\n" \
          b"<!-- MS3V STATUS:OK host updated --> trailing\r\n</body></html>\r\n"
REFUSE = b"HTTP/1.0 200 OK\r\n\r\n<html>badauth</html>\r\n"


class Service:
    """A dynamic-DNS service on loopback: records each request's bytes and answers
    by its mode ("confirm", "refuse" or "silent": never a byte)."""

    def __init__(self):
        self.mode = "confirm"
        self.requests = []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                c, _ = self.listener.accept()
            except OSError:
                return
            data = b""
            c.settimeout(20)
            try:
                while b"\r\n\r\n" not in data:
                    piece = c.recv(4096)
                    if not piece:
                        break
                    data += piece
            except OSError:
                pass
            self.requests.append(data)
            if self.mode == "silent":
                self.held.append(c)
                continue
            c.sendall(CONFIRM if self.mode == "confirm" else REFUSE)
            c.close()

    def expected(self, action):
        token = base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        return ("GET /nic/update?host=me&do=%s&raw=%%n%%x%%25 HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n"
                "Pragma: no-cache\r\nAccept: text/html, text/plain, */*\r\nUser-Agent: Vesk/1.42\r\n"
                "Authorization: Basic %s\r\n\r\n" % (action, self.port, token)).encode()

    def close(self):
        self.listener.close()
        for c in self.held:
            c.close()


class DynDns(vb.VeskCase):

    def setUp(self):
        self.service = Service()

    def tearDown(self):
        super().tearDown()
        self.service.close()

    def copy(self, mode, **extra):
        settings = {"DynaEnab": str(mode), "DynaServ": "127.0.0.1:%d" % self.service.port, "DynaUrl": URL,
                    "DynaSite": "me", "DynaDomn": ".example.net", "DynaUser": USER, "DynaPass": PASSWORD,
                    "DynaAddr": "0", "DynaTime": "0", "LogLevel": "127"}
        settings.update({k: str(v) for k, v in extra.items()})
        c = self.bench.start("d", settings=settings)
        c.main_window()
        return c

    def window(self, visible=True):
        w = self.drv.find(caption="Vesk DynDNS", visible=visible, timeout=30)
        self.assertIsNotNone(w, "no DynDNS window")
        return w

    def enabled(self, w, control):
        rc, out = self.drv.run("enabled", w, control)
        return rc == 0 and out.strip() == "1"

    def entries(self, w):
        return self.drv.items(w, LIST)[1]

    def wait_for_entry(self, w, part, timeout=30):
        return poll(lambda: any(part in e for e in self.entries(w)), timeout, "%r in the DynDNS list" % part)

    def test_manual_activation_and_deactivation_are_confirmed(self):
        c = self.copy(1)
        self.drv.click(c.main_window(), MAIN_IDENTITY)
        w = self.window()
        self.assertIn("Last IP Update was at", self.drv.text(w, TIME))
        self.drv.click(w, UPDATE)
        self.wait_for_entry(w, "HOST me.example.net ACTIVATED")
        self.assertEqual(self.service.requests, [self.service.expected("act")])
        self.assertIn("STATUS:OK host updated .", self.entries(w))
        self.assertIn("IP Updated at", self.drv.text(w, TIME))
        self.bench.shot("activated")

        self.drv.click(w, DEACTIVATE)
        self.wait_for_entry(w, "HOST me.example.net DEACTIVATED")
        self.assertEqual(self.service.requests[1], self.service.expected("dec"))
        poll(lambda: self.enabled(w, UPDATE), 10, "the buttons back")
        self.assertFalse(any(PASSWORD in e for e in self.entries(w)))

        # The identity button brings the open window forward instead of a second one.
        self.drv.click(c.main_window(), MAIN_IDENTITY)
        self.drv.close(w)
        self.assertTrue(self.drv.gone(w, timeout=10))
        self.assertEqual(self.close_copy(c), 0)
        saved = vb.read_ini(c.ini)
        self.assertGreater(int(saved["DynaTime"]), 0)
        self.assertEqual(saved["DynaAddr"], "0")
        log_path = os.path.join(os.path.dirname(c.ini), "Vesk.log")
        if os.path.exists(log_path):
            with open(log_path, "rb") as f:
                self.assertNotIn(PASSWORD.encode(), f.read())

    def test_unconfirmed_silent_and_cancelled_updates_restore_the_buttons(self):
        c = self.copy(1, ServerTimeout=3)
        self.drv.click(c.main_window(), MAIN_IDENTITY)
        w = self.window()

        self.service.mode = "refuse"
        self.drv.click(w, UPDATE)
        self.wait_for_entry(w, "HOST me.example.net NOT UPDATED.")
        self.assertIn("<html>badauth</html>", self.entries(w))

        self.service.mode = "silent"
        self.drv.click(w, UPDATE)
        poll(lambda: self.drv.rect(w, CANCEL)["visible"], 10, "CANCEL shown while the update runs")
        self.assertFalse(self.enabled(w, UPDATE))
        self.bench.shot("waiting")
        self.wait_for_entry(w, "did not answer within 3 seconds.", timeout=20)
        poll(lambda: self.enabled(w, UPDATE) and self.enabled(w, DEACTIVATE), 10, "the buttons back")
        self.assertFalse(self.drv.rect(w, CANCEL)["visible"])
        self.bench.shot("no-answer")

        self.drv.click(w, DEACTIVATE)
        poll(lambda: self.drv.rect(w, CANCEL)["visible"], 10, "CANCEL shown")
        self.drv.click(w, CANCEL)
        self.wait_for_entry(w, "recv() fail", timeout=10)
        poll(lambda: self.enabled(w, UPDATE), 10, "the buttons back after CANCEL")

    def test_automatic_mode_works_hidden_from_the_start(self):
        c = self.copy(2)
        w = self.window(visible=False)
        # The first check runs at once and finds a new address; the window stays hidden meanwhile.
        self.wait_for_entry(w, "HOST me.example.net ACTIVATED")
        self.assertEqual(self.service.requests, [self.service.expected("act")])
        self.assertFalse(self.drv.rect(w)["visible"])
        self.assertEqual(self.drv.text(w, UPDATE), "Automatic")
        # The next tick finds the address unchanged: a new check time, no request.
        self.drv.send(w, WM_TIMER, DYNDNS_TIMER, 0)
        self.assertIn("Last IP Check  was at", self.drv.text(w, TIME))
        self.assertIn("Last IP Update was at", self.drv.text(w, TIME))
        self.assertEqual(len(self.service.requests), 1)
        count = len(self.service.requests)

        # The identity button shows it; "Automatic" updates at once and keeps checking.
        self.drv.click(c.main_window(), MAIN_IDENTITY)
        poll(lambda: self.drv.rect(w)["visible"], 10, "the window shown")
        self.drv.click(w, UPDATE)
        poll(lambda: "IP Updated at" in self.drv.text(w, TIME), 30, "the update asked for")
        self.wait_for_entry(w, "HOST me.example.net ACTIVATED")
        self.assertEqual(self.service.requests[count:], [self.service.expected("act")])
        self.assertEqual(self.drv.text(w, UPDATE), "Automatic")
        self.bench.shot("automatic")

        # DeActivate stops the automatic checking until Activate/Update is pressed again.
        self.drv.click(w, DEACTIVATE)
        self.wait_for_entry(w, "HOST me.example.net DEACTIVATED")
        poll(lambda: self.drv.text(w, UPDATE) == "Activate/Update", 10, "automatic checking stopped")

        # Closing in automatic mode only hides it; it keeps working.
        self.drv.close(w)
        poll(lambda: not self.drv.rect(w)["visible"], 10, "the window hidden")
        self.assertTrue(self.drv.exists(w))


if __name__ == "__main__":
    vb.main()
