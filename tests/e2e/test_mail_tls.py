# ctest: RESOURCE_LOCK pop3_password_prompt;setup_dialog
# ctest: TIMEOUT 900
"""Secured mail under Wine against real servers: private postfix and dovecot
instances with certificates made here by openssl, the test authority in the
private Wine prefix's Root store for the run. A mail with accented text goes
out with STARTTLS on the submission port and with TLS from the start, each
after a login that dovecot checks for postfix, and reads back whole; a wrong
password shows the server's refusal; a server without STARTTLS (a stand-in)
gets neither the mail nor the password; a certificate for another name, an
expired one and one of an unknown issuer are refused with their reasons, and
the pinned one is taken; the MailBox scan over STLS and over TLS lists exactly
the announcements (VESK_BIG_MAILBOX=1 for a box of 1,000 mails)."""

import email
import email.policy
import os
import subprocess
import sys

import mail_servers as ms
import vesk_bench as vb
from test_setup_dialog import CAPTION as SETUP_CAPTION
from test_setup_dialog import Setup
from vesk_bench import poll

IDS = vb.IDS
IDC_MAIN_TALK, IDC_MAIN_SETUP = IDS["IDC_MAIN_TALK"], IDS["IDC_MAIN_SETUP"]
TALK_TO, TALK_TEXT, BTN_EMAIL, RADIO_MAILBOX = IDS["TALK_TO"], IDS["TALK_TEXT"], IDS["BTN_EMAIL"], IDS["IDC_MAILBOX"]
REPORT_TEXT, REPORT_OH, PASSWORD_FIELD = IDS["IDC_REPORT_TEXT"], IDS["IDC_REPORT_OH"], IDS["IDC_PASSWORD_FIELD"]
TALK_STATUS = IDS["TALK_STATUS"]
TALK_CAPTION = "Open New Connection"
SMTP_SERVER, SMTP_SECURE, SMTP_PASS = IDS["IDC_SMTP_SERVER"], IDS["IDC_SMTP_SECURE"], IDS["IDC_SMTP_PASS"]
SENDER = '"Ann Example"<ann@example.test>'
RECIPIENT = "%s@%s" % (ms.USER, ms.DOMAIN)
TEXT = ("Gr\xfc\xdfe aus K\xf6ln \u2013 caf\xe9 cr\xe8me, na\xefve \xc5ngstr\xf6m\r\n.hidden\r\n"
        "last line \u20ac\r\n").encode("cp1252")
BIG = os.environ.get("VESK_BIG_MAILBOX") == "1"
NOT_TRUSTED = "No secure connection to the Email Server:\nThe certificate of localhost is not trusted: "


class MailTls(vb.VeskCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        os.chmod(cls.bench.tmp, 0o755)
        cls.certs = ms.trusted_certs(cls.bench)
        others = {name: (cls.cert(name + ".pem"), cls.cert(name + ".key")) for name in ("other", "expired", "self")}
        root = os.path.join(cls.bench.tmp, "servers")
        tls = ms.Tls(cls.cert("good.pem"), cls.cert("good.key"), others, os.path.join(ms.socket_dir(), "auth-postfix"))
        cls.maildir = ms.Maildir(os.path.join(root, "delivered"))
        cls.dovecot = ms.Dovecot(os.path.join(root, "delivered"), cls.maildir, tls=tls).start()
        cls.postfix = ms.Postfix(os.path.join(root, "delivered"), cls.maildir, tls=tls).start()

    @classmethod
    def tearDownClass(cls):
        ms.untrust_authority(cls.bench, cls.cert("ca.pem"))
        cls.postfix.stop()
        cls.dovecot.stop()
        super().tearDownClass()

    @classmethod
    def cert(cls, name):
        return os.path.join(cls.certs, name)

    def fingerprint(self, name):
        with open(self.cert(name + ".sha256")) as f:
            return f.read().strip()

    def settings(self, port, secure, **extra):
        values = {"ClientPopup": "0", "ClientRing": "0", "ClientShowOK": "1", "EmailAddr": SENDER,
                  "SmtpServer": "localhost:%d" % port, "SmtpSecure": str(secure), "Message": ""}
        values.update(extra)
        return values

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def report(self, caption, timeout=30):
        return self.drv.find(caption=caption, cls="#32770", has_control=REPORT_TEXT, visible=True, timeout=timeout)

    def setup(self, copy, fields):
        """Sets fields of Setup's Email page as a person would ({control: text, or
        the item number of a list}) and presses OK."""
        self.drv.click(copy.main_window(), IDC_MAIN_SETUP)
        handle = self.drv.find(caption=SETUP_CAPTION, visible=True, timeout=30)
        self.assertIsNotNone(handle, "Setup did not open")
        setup = Setup(self, handle)
        page = setup.go("Email")
        for control, value in fields.items():
            if isinstance(value, int):
                def picked():
                    now = self.drv.items(page, control)[0]
                    if now != value:
                        self.drv.key(page, control, "DOWN" if now < value else "UP")
                    return now == value
                poll(picked, 10, "item %d of list %d" % (value, control))
            else:
                setup.set_text("Email", control, value)
        self.drv.click(handle, 1)
        self.assertTrue(self.drv.gone(handle), "Setup did not close")

    def send(self, copy, name):
        """Sends TEXT to RECIPIENT from the copy's open-connection dialog; the dialog."""
        copy.main_window()  # the running copy takes the address file
        note = os.path.join(self.bench.tmp, name + ".vesk")
        with open(note, "wb") as f:
            f.write(b"127.0.0.1+" + RECIPIENT.encode() + b"\r\n" + TEXT)
        second = self.bench.start(name + "-2", port=copy.port, ini=copy.ini, args=(vb.z_path(note),))
        self.assertEqual(second.wait_exit(30), 0)
        dialog = self.drv.find(caption=TALK_CAPTION, has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "no open-connection dialog")
        self.drv.command(dialog, TALK_TEXT, 0x0300)  # EN_CHANGE: the handed text counts as written
        poll(lambda: self.enabled(dialog, BTN_EMAIL), 20, "Email enabled")
        self.drv.click(dialog, BTN_EMAIL)
        return dialog

    def sent(self, dialog):
        box = self.report("Message MAILED OK")
        self.assertIsNotNone(box, "no success report: %r" % self.drv.text(dialog, TALK_STATUS))
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(dialog))

    def refused(self, dialog, start):
        """The status once the dialog is usable again."""
        poll(lambda: self.drv.text(dialog, TALK_STATUS).startswith(start), 60, "the status %r" % start)
        return self.drv.text(dialog, TALK_STATUS)

    def delivered(self, count):
        poll(lambda: len(self.maildir.mails()) >= count, 30, "%d mail(s) in the maildir" % count)
        return email.message_from_bytes(self.maildir.mails()[count - 1], policy=email.policy.default)

    def assert_whole(self, mail):
        self.assertEqual(mail["Subject"], TEXT.split(b"\r\n")[0].decode("cp1252"))
        self.assertEqual(mail["From"].addresses[0].addr_spec, "ann@example.test")
        self.assertEqual(mail.get_content(), TEXT.decode("cp1252").replace("\r\n", "\n"))

    def test_mail_goes_with_starttls_and_with_tls_after_a_login_and_reads_back_whole(self):
        before = len(self.maildir.mails())
        logins = self.postfix.log_text().count("sasl_username=%s" % ms.USER)
        copy = self.bench.start("both", settings=self.settings(self.postfix.submission_port, 1, SmtpUsrNam=ms.USER))
        self.setup(copy, {SMTP_PASS: ms.PASSWORD})
        with open(copy.ini, encoding="latin-1") as f:
            self.assertNotIn(ms.PASSWORD, f.read(), "the password is scrambled")
        self.sent(self.send(copy, "starttls"))
        self.assert_whole(self.delivered(before + 1))

        self.setup(copy, {SMTP_SERVER: "localhost:%d" % self.postfix.smtps_port, SMTP_SECURE: 2})
        self.assertEqual(vb.read_ini(copy.ini)["SmtpSecure"], "2")
        self.sent(self.send(copy, "tls"))
        self.assert_whole(self.delivered(before + 2))

        # Both went over TLS 1.2 (Wine's Schannel has no 1.3) after a login as bob.
        log = self.postfix.log_text()
        self.assertEqual(log.count("sasl_username=%s" % ms.USER) - logins, 2)
        self.assertGreaterEqual(log.count("TLS connection established from localhost[127.0.0.1]: TLSv1.2"), 2)
        self.assertNotIn(ms.PASSWORD, log)

    def test_a_wrong_password_shows_the_servers_refusal(self):
        before = len(self.maildir.mails())
        copy = self.bench.start("wrong", settings=self.settings(self.postfix.smtps_port, 2, SmtpUsrNam=ms.USER))
        self.setup(copy, {SMTP_PASS: "not-" + ms.PASSWORD})
        dialog = self.send(copy, "wrong")
        status = self.refused(dialog, "Email Server refused the login.")
        self.assertRegex(status, r"^Email Server refused the login\.\n535 5\.7\.8 .*authentication failed")
        self.bench.shot("wrong-password")
        self.assertEqual(len(self.maildir.mails()), before)

    def test_no_starttls_offered_sends_neither_mail_nor_password(self):
        record = os.path.join(self.bench.tmp, "no-starttls.txt")
        standin = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "mail_standin.py"),
                                    "smtp", self.cert("good.pem"), self.cert("good.key"), record, "--no-upgrade"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        self.addCleanup(lambda: (standin.kill(), standin.wait(10), standin.stdout.close()))
        port = int(standin.stdout.readline())
        copy = self.bench.start("plain", settings=self.settings(port, 1, SmtpUsrNam=ms.USER))
        self.setup(copy, {SMTP_PASS: ms.PASSWORD})
        dialog = self.send(copy, "plain")
        status = self.refused(dialog, "Email Server does not offer STARTTLS:")
        self.assertEqual(status, "Email Server does not offer STARTTLS:\nthe mail was not sent, no password went out.")
        self.bench.shot("no-starttls")
        with open(record, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        self.assertTrue(lines and all(line.startswith("clear: ") for line in lines), lines)
        verbs = [line.split()[1].upper() for line in lines]
        self.assertEqual([v for v in verbs if v not in ("EHLO", "HELO", "QUIT")], [], lines)

    def test_certificates_are_refused_with_their_reason_and_the_pinned_one_is_taken(self):
        cases = [
            ("other", None, NOT_TRUSTED + "it was made out for another name."),
            ("expired", None, NOT_TRUSTED + "it has expired or is not valid yet."),
            ("self", None, NOT_TRUSTED + "it was issued by an unknown authority. Its SHA-256 fingerprint is %s."
             % self.fingerprint("self")),
            ("self", "self", None),
        ]
        for cert, pin, reason in cases:
            with self.subTest(cert=cert, pin=pin):
                before = len(self.maildir.mails())
                extra = {"MailPin": self.fingerprint(pin)} if pin else {}
                copy = self.bench.start("cert-" + cert, settings=self.settings(self.postfix.cert_ports[cert], 2,
                                                                               **extra))
                dialog = self.send(copy, "cert-" + cert)
                if reason is None:
                    self.sent(dialog)
                    self.assert_whole(self.delivered(before + 1))
                else:
                    self.assertEqual(self.refused(dialog, "No secure connection"), reason)
                    if cert == "self":
                        self.bench.shot("untrusted")
                    self.assertEqual(len(self.maildir.mails()), before)
                self.assertEqual(self.close_copy(copy), 0)

    def scan(self, copy):
        self.drv.click(copy.main_window(), IDC_MAIN_TALK)
        dialog = self.drv.find(caption=TALK_CAPTION, has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "no open-connection dialog")
        poll(lambda: self.enabled(dialog, RADIO_MAILBOX), 20, "MailBox enabled")
        self.drv.click(dialog, RADIO_MAILBOX)
        prompt = self.drv.find(caption="Password:", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(prompt, "no password prompt")
        self.drv.set_text(prompt, PASSWORD_FIELD, ms.PASSWORD)
        self.drv.click(prompt, 1)
        poll(lambda: self.drv.text(dialog, TALK_STATUS).startswith("Checked mail OK"), 300 if BIG else 60,
             "the scan to end")
        return dialog

    def test_mailbox_scan_over_stls_and_over_tls_lists_exactly_the_announcements(self):
        box = ms.Maildir(os.path.join(self.bench.tmp, "scanned"))
        dovecot = ms.Dovecot(os.path.join(self.bench.tmp, "scanned"), box, tls=ms.Tls(self.cert("good.pem"),
                                                                                     self.cert("good.key"))).start()
        self.addCleanup(dovecot.stop)
        wanted = ms.fill_announcements(box, 1000 if BIG else 50, "127.0.0.1:54700+" + RECIPIENT)
        for secure, port in ((1, dovecot.port), (2, dovecot.pop3s_port)):
            with self.subTest(secure=secure):
                copy = self.bench.start("scan%d" % secure, settings={
                    "Pop3Server": "localhost:%d" % port, "Pop3Secure": str(secure), "Pop3UsrNam": ms.USER,
                    "ServerTimeout": "20"})
                dialog = self.scan(copy)
                self.assertEqual(self.drv.text(dialog, TALK_STATUS),
                                 "Checked mail OK\n%d Address Announcements." % len(wanted))
                self.assertEqual(self.drv.items(dialog, TALK_TO)[1], wanted)
                if secure == 2:
                    combo = next(c["handle"] for c in self.drv.children(dialog) if c["id"] == TALK_TO)
                    self.drv.send(combo, 0x014F, 0)  # CB_SHOWDROPDOWN off
                    self.bench.shot("mailbox-tls")
                self.assertEqual(self.close_copy(copy), 0)
        with open(dovecot.log, errors="replace") as f:
            log = f.read()
        self.assertEqual(log.count("Login: user=<%s>, method=PLAIN" % ms.USER), 2)
        self.assertEqual(log.count(", TLS, session="), 2, "both logins over TLS")
        self.assertNotIn(ms.PASSWORD, log)


if __name__ == "__main__":
    vb.main()
