#!/usr/bin/env python3
"""Scanning a 1,000-mail POP3 box: the real Vesk.exe under Wine against
Python's poplib doing the same STAT and TOP n 0 commands, on one private
dovecot in the same run; with --tls both go over TLS from the start (dovecot's
POP3-over-TLS port, Vesk with Pop3Secure 2, poplib.POP3_SSL), with a test
authority made here by openssl, trusted by poplib and, for the run, by the
private Wine prefix's Root store.

Both are timed by the server itself, from its "Login" log line to its
"Disconnected" line (microseconds), so the clock is the same for both and
neither start-up nor the window driver is counted. Prints each round and the
ratio of the medians (goal: at most 1.5).

    make native win
    VESK_WIN_DIR=$PWD/build/win VESK_BUILD_DIR=$PWD/build/native \\
        python3 bench/bench_pop3_scan.py [rounds] [--tls]
"""

import datetime
import os
import poplib
import re
import ssl
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import mail_servers as ms  # noqa: E402
import vesk_bench as vb  # noqa: E402

MAILS = 1000
TALK_STATUS = 5010
RADIO_RECENT = 5257
RADIO_MAILBOX = 5259
STAMP = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}) .*?(Login: user=<|Disconnected: Logged out)"
                   r"(?:.*? top=(\d+)/)?")


def fill(box):
    for i in range(1, MAILS + 1):
        head = ("Return-Path: <x%d@example.test>\r\nDelivered-To: bob@example.test\r\n"
                "Received: from pc%d.example.test by mail.example.test\r\n\tfor <bob@example.test>\r\n"
                "From: x%d@example.test\r\nTo: bob@example.test\r\nSubject: mail number %d\r\n"
                "Date: Tue, 22 Dec 2026 10:00:00 +0100\r\nMessage-ID: <%d@example.test>\r\n" % (i, i, i, i, i))
        if i % 97 == 0:
            head += "X-Mailer: Vesk 1.42\r\nX-Vesk: 10.0.%d.%d+x%d@example.test\r\n" % (i // 250, i % 250, i)
        box.put(head.encode() + b"\r\n" + b"some text of the mail\r\n" * 30)


def sessions(log):
    """The login-to-logout seconds and the TOP count of every complete POP3 session so far."""
    spans = []
    login = None
    with open(log) as f:
        for line in f:
            m = STAMP.match(line)
            if not m:
                continue
            when = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f")
            if m.group(2).startswith("Login"):
                login = when
            elif login is not None:
                spans.append(((when - login).total_seconds(), int(m.group(3) or 0)))
                login = None
    return spans


def next_span(log, seen):
    """Waits for session number seen + 1 to be logged; its seconds and TOP count."""
    vb.poll(lambda: len(sessions(log)) > seen, 30, "the POP3 session in the server's log")
    return sessions(log)[seen]


def poplib_scan(port, context=None):
    if context:
        c = poplib.POP3_SSL("localhost", port, timeout=60, context=context)
    else:
        c = poplib.POP3("127.0.0.1", port, timeout=60)
    c.user(ms.USER)
    c.pass_(ms.PASSWORD)
    count = c.stat()[0]
    for i in range(1, count + 1):
        c.top(i, 0)
    c.quit()
    return count


def vesk_scan(drv, dialog, first):
    if not first:
        drv.click(dialog, RADIO_RECENT)  # a fresh list: no "scan again?" question
    drv.click(dialog, RADIO_MAILBOX)
    prompt = drv.find(caption="Password:", cls="#32770", visible=True, timeout=30)
    if prompt is None:
        raise vb.BenchError("no password prompt")
    drv.set_text(prompt, 5331, ms.PASSWORD)
    drv.click(prompt, 1)
    vb.poll(lambda: drv.text(dialog, TALK_STATUS).startswith("Checked mail OK"), 300, "the scan to end")


def main():
    args = [a for a in sys.argv[1:] if a != "--tls"]
    secure = "--tls" in sys.argv[1:]
    rounds = int(args[0]) if args else 3
    bench = vb.Bench("bench_pop3")
    os.chmod(bench.tmp, 0o755)
    box = ms.Maildir(os.path.join(bench.tmp, "box"))
    fill(box)
    tls = context = None
    if secure:
        certs = ms.trusted_certs(bench)
        tls = ms.Tls(os.path.join(certs, "good.pem"), os.path.join(certs, "good.key"))
        context = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
    dovecot = ms.Dovecot(os.path.join(bench.tmp, "box"), box, log_usecs=True, tls=tls).start()
    try:
        port = dovecot.pop3s_port if secure else dovecot.port
        settings = {"Pop3Server": "127.0.0.1:%d" % port, "Pop3UsrNam": ms.USER, "ServerTimeout": "60"}
        if secure:
            settings.update({"Pop3Server": "localhost:%d" % port, "Pop3Secure": "2"})
        poplib_scan(port, context)  # dovecot indexes the box once, for both
        copy = bench.start("a", settings=settings)
        drv = bench.driver
        drv.click(copy.main_window(), 2031)
        dialog = drv.find(caption="Open New Connection", has_control=TALK_STATUS, visible=True, timeout=30)
        if dialog is None:
            raise vb.BenchError("no open-connection dialog")
        ours, theirs = [], []
        for r in range(rounds):
            seen = len(sessions(dovecot.log))
            poplib_scan(port, context)
            theirs.append(next_span(dovecot.log, seen))
            vesk_scan(drv, dialog, r == 0)
            ours.append(next_span(dovecot.log, seen + 1))
            print("round %d: Vesk.exe %.3f s (%d TOP), poplib %.3f s (%d TOP)" % (r + 1, *ours[-1], *theirs[-1]))
        ours, theirs = [o[0] for o in ours], [t[0] for t in theirs]
        print("status: %r" % drv.text(dialog, TALK_STATUS))
        a, b = statistics.median(ours), statistics.median(theirs)
        print("POP3%s scan of %d mails: Vesk.exe %.3f s, poplib%s %.3f s, ratio %.2f (goal <= 1.5)" %
              (" over TLS" if secure else "", MAILS, a, ".POP3_SSL" if secure else "", b, a / b))
    finally:
        if secure:
            ms.untrust_authority(bench, os.path.join(certs, "ca.pem"))
        dovecot.stop()
        bench.finish()

if __name__ == "__main__":
    main()
