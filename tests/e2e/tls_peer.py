#!/usr/bin/env python3
"""A TLS server on loopback and the certificates it shows, for the TLS tests.

    tls_peer.py certs FOLDER
        makes, with the openssl command, a test authority and the certificates below,
        each NAME.pem beside NAME.key (elliptic-curve P-256 keys: quick to make):
          ca        the test authority (trusted only where a test puts it)
          good      localhost and 127.0.0.1, issued by ca, valid now
          other     other.example only, issued by ca, valid now
          expired   localhost, issued by ca, valid only in 2020
          self      localhost, signed by itself
        and NAME.sha256, openssl's SHA-256 fingerprint of each ("AB:CD:...").

    tls_peer.py serve CERT KEY [--old] [--stall]
        listens on a free loopback port, prints it on one line and serves every
        connection on a thread of its own until it is ended: the handshake, then
        everything read is written back until the client closes.
          --old    speaks TLS 1.0 and 1.1 only
          --stall  reads the client's first flight, sends the first bytes of a
                   record and then nothing (a handshake that stalls half way)

Standard library and the openssl command only.
"""
import os
import socket
import ssl
import subprocess
import sys
import threading
import warnings

NAMES = ("good", "other", "expired")

CA_CONFIG = """[ca]
default_ca = test_ca
[test_ca]
database = {folder}/index.txt
new_certs_dir = {folder}
serial = {folder}/serial
default_md = sha256
policy = any_name
unique_subject = no
[any_name]
commonName = supplied
"""

SERVER_EXTENSIONS = """basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = {names}
"""


def _openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def _new_key(path):
    _openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path)


def _fingerprint(pem):
    out = subprocess.run(["openssl", "x509", "-in", pem, "-noout", "-fingerprint", "-sha256"], check=True,
                         capture_output=True, text=True).stdout
    return out.strip().split("=", 1)[1]


def _issue(folder, name, common_name, names, dates):
    key, csr, pem = (os.path.join(folder, name + ext) for ext in (".key", ".csr", ".pem"))
    ext = os.path.join(folder, name + ".ext")
    with open(ext, "w") as f:
        f.write(SERVER_EXTENSIONS.format(names=names))
    _new_key(key)
    _openssl("req", "-new", "-key", key, "-subj", "/CN=" + common_name, "-out", csr)
    _openssl("ca", "-batch", "-notext", "-config", os.path.join(folder, "ca.cnf"), "-cert",
             os.path.join(folder, "ca.pem"), "-keyfile", os.path.join(folder, "ca.key"), "-in", csr, "-out", pem,
             "-extfile", ext, *dates)


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ca.cnf"), "w") as f:
        f.write(CA_CONFIG.format(folder=folder))
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as f:
        f.write("1000\n")
    ca_key = os.path.join(folder, "ca.key")
    _new_key(ca_key)
    _openssl("req", "-x509", "-key", ca_key, "-subj", "/CN=Vesk Test Authority", "-days", "30",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-out", os.path.join(folder, "ca.pem"))
    now = ("-days", "30")
    _issue(folder, "good", "localhost", "DNS:localhost,IP:127.0.0.1", now)
    _issue(folder, "other", "other.example", "DNS:other.example", now)
    _issue(folder, "expired", "localhost", "DNS:localhost,IP:127.0.0.1",
           ("-startdate", "20200101000000Z", "-enddate", "20201231000000Z"))
    self_key = os.path.join(folder, "self.key")
    _new_key(self_key)
    _openssl("req", "-x509", "-key", self_key, "-subj", "/CN=localhost", "-days", "30",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-out", os.path.join(folder, "self.pem"))
    for name in ("ca", "self") + NAMES:
        with open(os.path.join(folder, name + ".sha256"), "w") as f:
            f.write(_fingerprint(os.path.join(folder, name + ".pem")) + "\n")


def _context(cert, key, old):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    if old:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.minimum_version = ssl.TLSVersion.TLSv1
            ctx.maximum_version = ssl.TLSVersion.TLSv1_1
        # The old versions need the old signatures, which the default level refuses.
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
    return ctx


def _echo(conn, ctx):
    try:
        with ctx.wrap_socket(conn, server_side=True) as tls:
            while True:
                data = tls.recv(65536)
                if not data:
                    break
                tls.sendall(data)
    except (OSError, ssl.SSLError):
        pass


def _stall(conn):
    with conn:
        try:
            conn.recv(65536)
            # A handshake record header that promises 64 bytes that never come.
            conn.sendall(b"\x16\x03\x03\x00\x40")
            while conn.recv(65536):
                pass
        except OSError:
            pass


def serve(cert, key, old=False, stall=False):
    ctx = None if stall else _context(cert, key, old)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        target, args = (_stall, (conn,)) if stall else (_echo, (conn, ctx))
        threading.Thread(target=target, args=args, daemon=True).start()


def main(argv):
    if len(argv) == 2 and argv[0] == "certs":
        make_certs(os.path.abspath(argv[1]))
        return 0
    if len(argv) >= 3 and argv[0] == "serve" and set(argv[3:]) <= {"--old", "--stall"}:
        serve(argv[1], argv[2], old="--old" in argv[3:], stall="--stall" in argv[3:])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
