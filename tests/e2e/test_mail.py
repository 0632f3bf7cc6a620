# ctest: RESOURCE_LOCK pop3_password_prompt
"""Mail under Wine against real servers: private postfix and dovecot
instances started and ended by this suite. A mail with accented letters,
dot lines and a 2,500-character line reaches the maildir whole; a command-line
DynaPost carries the caller's address and port; a MailBox scan of a
1,000-mail box lists exactly the announcements, and calling one back reaches
the announcing copy."""

import email
import email.policy
import os
import re
import socket
import threading

import mail_servers as ms
import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
BTN_MESSAGE = 5005
BTN_EMAIL = 5003
RADIO_MAILBOX = 5259
REPORT_TEXT = 5022
REPORT_OH = 5274
PASSWORD_FIELD = 5331
CAPTION = "Open New Connection"
SENDER = '"Ann Example"<ann@example.test>'
RECIPIENT = "%s@%s" % (ms.USER, ms.DOMAIN)


class Mail(vb.VeskCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        root = os.path.join(cls.bench.tmp, "servers")
        os.makedirs(root)
        os.chmod(cls.bench.tmp, 0o755)
        cls.maildir = ms.Maildir(os.path.join(root, "delivered"))
        cls.postfix = ms.Postfix(os.path.join(root, "delivered"), cls.maildir).start()
        # The big box is a mailbox of its own, filled straight into its maildir.
        cls.bigbox = ms.Maildir(os.path.join(root, "big"))
        cls.dovecot = ms.Dovecot(os.path.join(root, "big"), cls.bigbox).start()

    @classmethod
    def tearDownClass(cls):
        cls.postfix.stop()
        cls.dovecot.stop()
        super().tearDownClass()

    def settings(self, **extra):
        values = {"ClientPopup": "0", "ClientRing": "0", "ClientShowOK": "1", "EmailAddr": SENDER,
                  "SmtpServer": "127.0.0.1:%d" % self.postfix.port, "Message": ""}
        values.update(extra)
        return values

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def talk_dialog(self):
        dialog = self.drv.find(caption=CAPTION, has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "no open-connection dialog")
        return dialog

    def report(self, caption, timeout=30):
        return self.drv.find(caption=caption, cls="#32770", has_control=REPORT_TEXT, visible=True,
                             timeout=timeout)

    def side_by_side(self, box, dialog):
        r = self.drv.rect(dialog)
        self.drv.move(box, max(0, r["left"] - 330), r["top"])

    def delivered(self, count):
        poll(lambda: len(self.maildir.mails()) >= count, 30, "%d mail(s) in the maildir" % count)
        return email.message_from_bytes(self.maildir.mails()[count - 1], policy=email.policy.default)

    def test_email_with_accents_dot_lines_and_a_long_line_arrives_whole(self):
        before = len(self.maildir.mails())
        text = ("Gr\xfc\xdfe aus K\xf6ln \u2013 caf\xe9 cr\xe8me\r\n.hidden\r\n.\r\n" + "y" * 2500 +
                "\r\nlast line \u20ac\r\n").encode("cp1252")
        note = os.path.join(self.bench.tmp, "to-bob.vesk")
        with open(note, "wb") as f:
            f.write(b"127.0.0.1+" + RECIPIENT.encode() + b"\r\n" + text)
        a = self.bench.start("a", settings=self.settings())
        a.main_window()
        # The running copy takes the address file that a second start hands over.
        second = self.bench.start("a2", port=a.port, ini=a.ini, args=(vb.z_path(note),))
        self.assertEqual(second.wait_exit(30), 0)
        dialog = self.talk_dialog()
        self.assertEqual(self.drv.text(dialog, TALK_TO), "127.0.0.1+" + RECIPIENT)
        # A talk request's text counts as written once the field notices a change.
        self.drv.command(dialog, TALK_TEXT, 0x0300)  # EN_CHANGE
        poll(lambda: self.enabled(dialog, BTN_EMAIL), 20, "Email enabled")
        self.drv.click(dialog, BTN_EMAIL)

        box = self.report("Message MAILED OK")
        self.assertIsNotNone(box, "no success report")
        self.assertEqual(self.drv.text(box, REPORT_TEXT), RECIPIENT)
        self.side_by_side(box, dialog)
        self.bench.shot("mailed")
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(dialog), "the dialog stays open after a sent mail")

        mail = self.delivered(before + 1)
        self.assertEqual(mail["Subject"], text.split(b"\r\n")[0].decode("cp1252"))
        self.assertEqual(mail["From"].addresses[0].addr_spec, "ann@example.test")
        self.assertEqual(mail["X-Mailer"], "Vesk 1.42")
        self.assertRegex(mail["Date"], r"[+-]\d{4}$")
        self.assertRegex(mail["Message-ID"], r"^<[^@<>]+@example\.test>$")
        self.assertEqual(mail.get_content(), text.decode("cp1252").replace("\r\n", "\n"))

    def test_command_line_dynapost_announces_address_and_port(self):
        before = len(self.maildir.mails())
        a = self.bench.start("a", settings=self.settings())
        a.main_window()
        second = self.bench.start("a2", port=a.port, ini=a.ini, args=("-d127.0.0.1+" + RECIPIENT,))
        self.assertEqual(second.wait_exit(30), 0)
        mail = self.delivered(before + 1)
        self.assertEqual(mail["Subject"], "Vesk Address Announcement")
        self.assertEqual(mail["X-Mailer"], "Vesk 1.42")
        self.assertRegex(mail["X-Vesk"], r"^\d+\.\d+\.\d+\.\d+:%d\+%s$" % (a.port, re.escape(SENDER)))
        # Automatic: no success report, and the dialog has ended by itself.
        self.assertIsNone(self.report("Address MAILED OK", timeout=2))
        poll(lambda: self.drv.find(caption=CAPTION, has_control=TALK_STATUS, timeout=0.5) is None, 30,
             "the automatic dialog to end")

    def test_send_as_mail_when_somebody_else_answers_a_personal_call(self):
        before = len(self.maildir.mails())
        callee = socket.create_server(("127.0.0.1", 0))
        callee.settimeout(30)

        def answer():
            conn, _ = callee.accept()
            with conn:
                conn.sendall(b"Veskd 0002 81bf carol\r\n")
                conn.settimeout(30)
                while conn.recv(1024):
                    pass
            callee.close()

        threading.Thread(target=answer, daemon=True).start()
        a = self.bench.start("a", settings=self.settings(ClientVerify="1"))
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        dialog = self.talk_dialog()
        self.drv.set_text(dialog, TALK_TO, "bob@127.0.0.1:%d+%s" % (callee.getsockname()[1], RECIPIENT))
        self.drv.type(dialog, TALK_TEXT, "for bob only")
        poll(lambda: self.enabled(dialog, BTN_MESSAGE), 20, "Message enabled")
        self.drv.click(dialog, BTN_MESSAGE)
        verify = self.drv.find(caption="Vesk: Your call is ready", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(verify, "no personal-call dialog")
        self.assertTrue(self.enabled(verify, 5227), "Send as MAIL disabled")
        self.drv.click(verify, 5227)
        box = self.report("Message MAILED OK")
        self.assertIsNotNone(box, "no success report")
        self.assertEqual(self.drv.text(box, REPORT_TEXT), RECIPIENT)
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(dialog))
        mail = self.delivered(before + 1)
        self.assertEqual(mail["Subject"], "for bob only")
        self.assertEqual(mail.get_content(), "for bob only\n")

    def test_command_line_email_is_sent_by_itself_without_a_report(self):
        before = len(self.maildir.mails())
        a = self.bench.start("a", settings=self.settings())
        a.main_window()
        second = self.bench.start("a2", port=a.port, ini=a.ini,
                                  args=("-e127.0.0.1+%s,see" % RECIPIENT, "you"))
        self.assertEqual(second.wait_exit(30), 0)
        mail = self.delivered(before + 1)
        self.assertEqual(mail["Subject"], "see you")
        self.assertEqual(mail.get_content(), "see you\n")
        self.assertIsNone(self.report("Message MAILED OK", timeout=2))
        poll(lambda: self.drv.find(caption=CAPTION, has_control=TALK_STATUS, timeout=0.5) is None, 30,
             "the automatic dialog to end")

    def test_mailbox_scan_of_a_thousand_mails_and_a_call_back(self):
        b = self.bench.start("b", settings={"MesgPopup": "0", "MesgFlash": "0", "MesgRing": "0"})
        wanted = ms.fill_announcements(self.bigbox, 1000, "127.0.0.1:%d+%s" % (b.port, RECIPIENT))
        a = self.bench.start("a", settings=self.settings(
            Pop3Server="127.0.0.1:%d" % self.dovecot.port, Pop3UsrNam=ms.USER, ServerTimeout="20"))
        b_main = b.main_window()
        self.drv.click(a.main_window(), IDC_MAIN_TALK)
        dialog = self.talk_dialog()
        poll(lambda: self.enabled(dialog, RADIO_MAILBOX), 20, "MailBox enabled")
        self.drv.click(dialog, RADIO_MAILBOX)

        prompt = self.drv.find(caption="Password:", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(prompt, "no password prompt")
        self.assertEqual(self.drv.text(prompt, 5330), "\nPlease enter a password for the POP3 Mail Server")
        self.drv.set_text(prompt, PASSWORD_FIELD, ms.PASSWORD)
        self.drv.click(prompt, 1)
        poll(lambda: self.drv.text(dialog, TALK_STATUS).startswith("Checked mail OK"), 60, "the scan to end")
        self.assertEqual(self.drv.text(dialog, TALK_STATUS), "Checked mail OK\n%d Address Announcements." % len(wanted))
        self.assertEqual(self.drv.items(dialog, TALK_TO)[1], wanted)
        with open(self.dovecot.log, errors="replace") as log:
            self.assertNotIn(ms.PASSWORD, log.read())

        combo = next(c["handle"] for c in self.drv.children(dialog) if c["id"] == TALK_TO)
        self.drv.send(combo, 0x014F, 0)  # CB_SHOWDROPDOWN off
        self.bench.shot("mailbox")

        # MailBox again with the entries still listed: asked first; No keeps them.
        self.drv.click(dialog, RADIO_MAILBOX)
        question = self.drv.find(caption="Reload Address Book", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(question, "no question before a second scan")
        self.drv.click(question, 7)
        self.assertTrue(self.drv.gone(question))
        self.assertEqual(self.drv.items(dialog, TALK_TO)[1], wanted)
        self.drv.send(combo, 0x014F, 0)

        # Call the first announcement back, unchanged, with a message.
        self.drv.set_text(dialog, TALK_TO, wanted[0])
        self.drv.type(dialog, TALK_TEXT, "calling you back")
        poll(lambda: self.enabled(dialog, BTN_MESSAGE), 20, "Message enabled")
        self.drv.click(dialog, BTN_MESSAGE)
        box = self.report("Vesk Delivery Status")
        self.assertIsNotNone(box, "no delivery report")
        # Both are copies of this version: the message went encrypted.
        self.assertEqual(self.drv.text(box, REPORT_TEXT),
                         "Message delivered OK.\n" + wanted[0] + "\nSent encrypted (no code compared).")
        self.drv.click(box, REPORT_OH)
        poll(lambda: self.drv.text(b_main) == b.caption(0, "+1"), 30, "one unread message on the announcer")


if __name__ == "__main__":
    vb.main()
