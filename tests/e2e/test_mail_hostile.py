# ctest: RESOURCE_LOCK pop3_password_prompt
"""Mail under Wine against hostile servers written here in Python: an SMTP
server that refuses the recipient (550) or the mail (554), one that stalls,
one that splits its greeting across reads and drops the line instead of
answering QUIT; and a POP3 server that stalls inside a header."""

import socket
import threading
import time

import vesk_bench as vb
from vesk_bench import poll

IDC_MAIN_TALK = 2031
TALK_STATUS = 5010
TALK_TO = 1006
TALK_TEXT = 5014
BTN_EMAIL = 5003
RADIO_MAILBOX = 5259
REPORT_TEXT = 5022
REPORT_OH = 5274
CAPTION = "Open New Connection"
RECIPIENT = "bob@example.test"


class Hostile:
    """Serves one connection per behaviour, in order; records the lines it got."""

    def __init__(self, behaviours):
        self.behaviours = list(behaviours)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.server.settimeout(60)
        self.port = self.server.getsockname()[1]
        self.sessions = []  # per connection: {"lines": [...], "closed_by_client": bool}
        self.error = None
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            for behaviour in self.behaviours:
                conn, _ = self.server.accept()
                session = {"lines": [], "closed_by_client": False}
                self.sessions.append(session)
                with conn:
                    conn.settimeout(30)
                    behaviour(Peer(conn, session))
        except Exception as e:  # reported by the test through self.error
            self.error = e
        finally:
            self.server.close()


class Peer:
    def __init__(self, conn, session):
        self.conn = conn
        self.session = session
        self.file = conn.makefile("rb")

    def send(self, text):
        self.conn.sendall(text.encode())

    def line(self):
        got = self.file.readline().decode("latin-1")
        if not got:
            self.session["closed_by_client"] = True
        else:
            self.session["lines"].append(got)
        return got

    def data(self):
        while self.line() not in (".\r\n", ""):
            pass

    def wait_close(self):
        while self.line():
            pass

    def envelope(self, greeting="220 hostile ESMTP\r\n"):
        self.send(greeting)
        self.line()
        self.send("250-hostile\r\n250 8BITMIME\r\n")
        self.line()
        self.send("250 2.1.0 Ok\r\n")
        self.line()


def refuse_recipient(p):
    p.envelope()
    p.send("550 5.1.1 <bob@example.test>: Recipient address rejected\r\n")
    p.line()
    p.send("250 2.0.0 Ok\r\n")
    p.line()
    p.send("221 2.0.0 Bye\r\n")
    p.wait_close()


def refuse_mail(p):
    p.envelope()
    p.send("250 2.1.5 Ok\r\n")
    p.line()
    p.send("354 End data with <CR><LF>.<CR><LF>\r\n")
    p.data()
    p.send("554 5.7.1 Message rejected as spam\r\n")
    p.wait_close()


def stall(p):
    p.send("220 hostile ESMTP\r\n")
    p.line()
    p.wait_close()  # never answers EHLO


def split_greeting_and_drop_quit(p):
    p.send("220-hostile ESMTP first line\r\n220-")
    time.sleep(0.4)
    p.send("second line\r\n")
    time.sleep(0.4)
    p.send("220 last line\r\n")
    p.line()
    p.send("250 hostile\r\n")
    p.line()
    p.send("250 2.1.0 Ok\r\n")
    p.line()
    p.send("250 2.1.5 Ok\r\n")
    p.line()
    p.send("354 go ahead\r\n")
    p.data()
    p.send("250 2.0.0 Ok: queued\r\n")
    p.line()  # QUIT: the line is dropped without an answer


class MailHostile(vb.VeskCase):

    def enabled(self, hwnd, control):
        return self.drv.ok("enabled", hwnd, control).strip() == "1"

    def open_dialog(self, copy):
        self.drv.click(copy.main_window(), IDC_MAIN_TALK)
        dialog = self.drv.find(caption=CAPTION, has_control=TALK_STATUS, visible=True, timeout=30)
        self.assertIsNotNone(dialog, "no open-connection dialog")
        return dialog

    def test_refusals_a_stall_and_a_dropped_quit(self):
        server = Hostile([refuse_recipient, refuse_mail, stall, split_greeting_and_drop_quit])
        a = self.bench.start("a", settings={
            "ClientPopup": "0", "ClientRing": "0", "ClientShowOK": "1", "Message": "",
            "EmailAddr": "ann@example.test", "SmtpServer": "127.0.0.1:%d" % server.port, "ServerTimeout": "2"})
        dialog = self.open_dialog(a)
        self.drv.set_text(dialog, TALK_TO, "127.0.0.1+" + RECIPIENT)
        self.drv.type(dialog, TALK_TEXT, "hello bob")

        expected = [
            "Email Server rejected mail To specified recipient.\n"
            "550 5.1.1 <bob@example.test>: Recipient address rejected",
            "Email Server did not recognize end-of-mail.\n554 5.7.1 Message rejected as spam",
            "Email Server did not recognize local machine.\nThe Email Server sent no answer\nwithin 2 seconds.",
        ]
        for n, status in enumerate(expected):
            poll(lambda: self.enabled(dialog, BTN_EMAIL), 30, "Email enabled")
            self.drv.click(dialog, BTN_EMAIL)
            poll(lambda: self.drv.text(dialog, TALK_STATUS) == status, 30, "status %d" % n)
            if n == 0:
                self.bench.shot("refused")
        poll(lambda: len(server.sessions) == 3 and server.sessions[2]["closed_by_client"], 20,
             "the stalled connection closed")
        self.assertEqual(server.sessions[0]["lines"][-2:], ["RSET\r\n", "QUIT\r\n"])
        self.assertEqual(server.sessions[1]["lines"][-1], ".\r\n", "nothing after a refused end of data")
        self.assertEqual(len(server.sessions[2]["lines"]), 1, "no command after the stall")

        poll(lambda: self.enabled(dialog, BTN_EMAIL), 30, "Email enabled")
        self.drv.click(dialog, BTN_EMAIL)
        box = self.drv.find(caption="Message MAILED OK", cls="#32770", has_control=REPORT_TEXT, visible=True,
                            timeout=30)
        self.assertIsNotNone(box, "a mail accepted but without a QUIT answer is not reported as sent")
        self.drv.click(box, REPORT_OH)
        self.assertTrue(self.drv.gone(dialog))
        self.assertTrue(server.sessions[3]["lines"][0].startswith("EHLO "))
        self.assertIsNone(server.error)

    def test_a_pop3_server_stalling_inside_a_header_is_given_up(self):
        def pop3(p):
            p.send("+OK hostile POP3\r\n")
            for reply in ("+OK\r\n", "+OK\r\n", "+OK\r\nPIPELINING\r\n.\r\n", "+OK 2 200\r\n"):
                p.line()
                p.send(reply)
            p.line()
            p.send("+OK\r\nX-Mailer: Vesk 1.42\r\nX-Vesk: 127.0.0.1:5001+carl@example.test\r\n.\r\n")
            p.line()
            p.send("+OK\r\nSubject: half a hea")
            p.wait_close()

        server = Hostile([pop3])
        a = self.bench.start("a", settings={"Pop3Server": "127.0.0.1:%d" % server.port, "Pop3UsrNam": "bob",
                                            "ServerTimeout": "2"})
        dialog = self.open_dialog(a)
        # Cancelling the password prompt connects to nothing.
        self.drv.click(dialog, RADIO_MAILBOX)
        prompt = self.drv.find(caption="Password:", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(prompt, "no password prompt")
        self.drv.click(prompt, 2)
        self.assertTrue(self.drv.gone(prompt))
        self.assertEqual(server.sessions, [], "a connection without a password")

        self.drv.click(dialog, RADIO_MAILBOX)
        prompt = self.drv.find(caption="Password:", cls="#32770", visible=True, timeout=30)
        self.assertIsNotNone(prompt, "no password prompt the second time")
        self.drv.set_text(prompt, 5331, "pw")
        self.drv.click(prompt, 1)
        poll(lambda: self.drv.text(dialog, TALK_STATUS).startswith("The POP3 server stalled"), 30, "the stall")
        self.assertEqual(self.drv.text(dialog, TALK_STATUS),
                         "The POP3 server stalled:\nno answer within 2 seconds\nreading message header 2")
        self.assertEqual(self.drv.items(dialog, TALK_TO)[1], ["127.0.0.1:5001+carl@example.test"])
        poll(lambda: server.sessions and server.sessions[0]["closed_by_client"], 20, "the connection closed")
        self.assertTrue(self.enabled(dialog, TALK_TO), "the dialog is not idle again")
        self.assertIsNone(server.error)


if __name__ == "__main__":
    vb.main()
