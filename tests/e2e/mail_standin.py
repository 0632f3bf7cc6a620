#!/usr/bin/env python3
"""A small SMTP or POP3 server on loopback that speaks TLS the way mail
providers do, for the tests of the secured mail.

    mail_standin.py smtp|pop3 CERT KEY RECORD [options]
        listens on a free loopback port, prints it on one line and serves every
        connection until it is ended. Every line a client sends is appended to
        RECORD as "clear: LINE" or "tls: LINE", so that a test can see what went
        out and whether it went out encrypted.
          --tls            TLS from the first byte (ports 465 and 995)
          --no-upgrade     offers no STARTTLS (SMTP) and refuses STLS (POP3)
          --auth MECHS     SMTP: the AUTH mechanisms offered over TLS
                           ("PLAIN LOGIN", "LOGIN"; default "PLAIN LOGIN")
          --user U --password P
                           the account (default bob / s3cret)
          --mails N        POP3: N mails, every third an announcement

Standard library only.
"""
import argparse
import base64
import socket
import ssl
import sys
import threading

ANNOUNCE = ("X-Mailer: Vesk 1.42\r\nX-Vesk: 10.0.0.%d+ann@example.test\r\nSubject: Vesk Address "
            "Announcement\r\n")
PLAIN = "Subject: lunch\r\nFrom: carl@example.test\r\n"


class Conn:
    def __init__(self, sock, args, lock):
        self.sock = sock
        self.args = args
        self.lock = lock
        self.secure = False
        self.pending = b""

    def record(self, line):
        with self.lock, open(self.args.record, "ab") as f:
            f.write(("tls: " if self.secure else "clear: ").encode() + line + b"\n")

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def line(self):
        while b"\n" not in self.pending:
            piece = self.sock.recv(65536)
            if not piece:
                return None
            self.pending += piece
        line, self.pending = self.pending.split(b"\n", 1)
        line = line.rstrip(b"\r")
        self.record(line)
        return line

    def start_tls(self, ctx):
        self.sock = ctx.wrap_socket(self.sock, server_side=True)
        self.secure = True


def login_ok(args, user, password):
    return user == args.user.encode() and password == args.password.encode()


def smtp_auth(conn, args, words):
    mech = words[1].upper() if len(words) > 1 else b""
    if mech == b"PLAIN" and len(words) > 2:
        parts = base64.b64decode(words[2]).split(b"\0")
        ok = len(parts) == 3 and login_ok(args, parts[1], parts[2])
    elif mech == b"LOGIN":
        conn.send("334 VXNlcm5hbWU6\r\n")
        user = base64.b64decode(conn.line() or b"")
        conn.send("334 UGFzc3dvcmQ6\r\n")
        ok = login_ok(args, user, base64.b64decode(conn.line() or b""))
    else:
        conn.send("504 5.5.4 mechanism not offered\r\n")
        return
    conn.send("235 2.7.0 Authentication successful\r\n" if ok else
              "535 5.7.8 Error: authentication failed: bad credentials\r\n")


def smtp(conn, args, ctx):
    conn.send("220 standin.example.test ESMTP\r\n")
    while True:
        line = conn.line()
        if line is None:
            return
        words = line.split(b" ")
        verb = words[0].upper()
        if verb == b"EHLO":
            offers = ["standin.example.test"]
            if not conn.secure and not args.no_upgrade:
                offers.append("STARTTLS")
            if conn.secure:
                offers.append("AUTH " + args.auth)
            offers.append("8BITMIME")
            conn.send("".join("250%s%s\r\n" % ("-" if i + 1 < len(offers) else " ", o)
                              for i, o in enumerate(offers)))
        elif verb == b"STARTTLS" and not conn.secure and not args.no_upgrade:
            conn.send("220 2.0.0 Ready to start TLS\r\n")
            conn.start_tls(ctx)
        elif verb == b"AUTH" and conn.secure:
            smtp_auth(conn, args, words)
        elif verb in (b"MAIL", b"RCPT", b"RSET"):
            conn.send("250 2.1.0 Ok\r\n")
        elif verb == b"DATA":
            conn.send("354 End data with <CR><LF>.<CR><LF>\r\n")
            while conn.line() not in (b".", None):
                pass
            conn.send("250 2.0.0 Ok: queued as 42\r\n")
        elif verb == b"QUIT":
            conn.send("221 2.0.0 Bye\r\n")
            return
        else:
            conn.send("502 5.5.2 Error: command not recognized\r\n")


def header(number):
    return ANNOUNCE % number if number % 3 == 1 else PLAIN


def pop3(conn, args, ctx):
    conn.send("+OK standin ready\r\n")
    user = None
    while True:
        line = conn.line()
        if line is None:
            return
        words = line.split(b" ")
        verb = words[0].upper()
        if verb == b"STLS" and not conn.secure and not args.no_upgrade:
            conn.send("+OK Begin TLS negotiation now.\r\n")
            conn.start_tls(ctx)
        elif verb == b"USER":
            user = words[1] if len(words) > 1 else b""
            conn.send("+OK\r\n")
        elif verb == b"PASS":
            ok = login_ok(args, user or b"", line[5:])
            conn.send("+OK Logged in.\r\n" if ok else "-ERR [AUTH] Authentication failed.\r\n")
        elif verb == b"STAT":
            conn.send("+OK %d %d\r\n" % (args.mails, args.mails * 100))
        elif verb == b"TOP":
            conn.send("+OK\r\n" + header(int(words[1])) + ".\r\n")
        elif verb == b"QUIT":
            conn.send("+OK Logging out.\r\n")
            return
        else:
            conn.send("-ERR Unknown command.\r\n")


def serve(args):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    lock = threading.Lock()
    talk = smtp if args.protocol == "smtp" else pop3

    def one(sock):
        conn = Conn(sock, args, lock)
        try:
            if args.tls:
                conn.start_tls(ctx)
            talk(conn, args, ctx)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            conn.sock.close()

    while True:
        sock, _ = listener.accept()
        sock.settimeout(30)
        threading.Thread(target=one, args=(sock,), daemon=True).start()


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("protocol", choices=("smtp", "pop3"))
    p.add_argument("cert")
    p.add_argument("key")
    p.add_argument("record")
    p.add_argument("--tls", action="store_true")
    p.add_argument("--no-upgrade", action="store_true")
    p.add_argument("--auth", default="PLAIN LOGIN")
    p.add_argument("--user", default="bob")
    p.add_argument("--password", default="s3cret")
    p.add_argument("--mails", type=int, default=0)
    serve(p.parse_args(argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
