#!/usr/bin/env python3
"""A stand-in of the dynamic-DNS providers' common update protocol, over TLS.

    dyndns_standin.py CERT KEY RECORD ANSWER [ANSWER...]
        listens on a free loopback port, prints it on one line, and answers every
        GET with "HTTP/1.0 200 OK" and an ANSWER as the body ("good 203.0.113.7",
        "badauth", ...): the given ones in turn, then the last one again. Each
        request's head is appended to RECORD, then a line "--end--". A GET of
        /check answers "Current IP Address: 203.0.113.9" instead, as check pages
        do.

Standard library only.
"""
import socket
import ssl
import sys
import threading


def one(sock, ctx, record, answers, lock):
    try:
        with ctx.wrap_socket(sock, server_side=True) as tls:
            tls.settimeout(30)
            head = b""
            while b"\r\n\r\n" not in head:
                piece = tls.recv(4096)
                if not piece:
                    return
                head += piece
            check = head.startswith(b"GET /check ")
            with lock:
                with open(record, "ab") as f:
                    f.write(head.split(b"\r\n\r\n")[0] + b"\n--end--\n")
                answer = answers.pop(0) if len(answers) > 1 and not check else answers[0]
            body = b"Current IP Address: 203.0.113.9\r\n" if check else answer
            tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body + b"\r\n")
    except (OSError, ssl.SSLError):
        pass


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    cert, key, record = argv[:3]
    answers = [a.encode() for a in argv[3:]]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        sock, _ = listener.accept()
        threading.Thread(target=one, args=(sock, ctx, record, answers, lock), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
