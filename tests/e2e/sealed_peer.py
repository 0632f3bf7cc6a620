"""A Python side of privacy levels 4 and 5, written from the wire format
alone (Python's cryptography package: RSA-OAEP, HKDF, AES-GCM), and a relay
that sits between two copies: it records the wire, can change one byte, or
runs the key exchange with each copy on its own (a man in the middle)."""
import hashlib
import hmac
import os
import select
import socket
import struct
import threading
import time

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDFExpand

LABEL = b"Vesk sealed chat 1\x00"
OAEP = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
OFFER, ANSWER, FINISH, VERDICT = 289, 289, 65, 33


def expand(prk, info, n):
    return HKDFExpand(hashes.SHA256(), n, info.encode()).derive(prk)


def lines_digest(greeting, call_line):
    """The call's greeting and call line as they travelled, each with its length."""
    return hashlib.sha256(b"Vesk call lines 1\x00" + struct.pack(">H", len(greeting)) + greeting +
                          struct.pack(">H", len(call_line)) + call_line).digest()


def keys(level, offer, answer, nonce, secret, password="", lines=bytes(32)):
    transcript = hashlib.sha256(LABEL + bytes([level]) + offer + answer + nonce + lines).digest()
    ikm = secret
    if level == 5:
        ikm += hashlib.pbkdf2_hmac("sha256", password.encode("latin-1"), transcript, 100000, 32)
    prk = hmac.new(transcript, ikm, hashlib.sha256).digest()
    k = {name: expand(prk, name, n) for name, n in (("offerer key", 32), ("offerer iv", 12),
                                                     ("answerer key", 32), ("answerer iv", 12), ("code", 4))}
    for side in ("offerer", "answerer"):
        k[side + " mac"] = hmac.new(expand(prk, side + " mac", 32), transcript, hashlib.sha256).digest()
    code = struct.unpack(">I", k["code"])[0] % 100000000
    k["code text"] = "%04d %04d" % (code // 10000, code % 10000)
    return k


class Direction:
    def __init__(self, key, iv):
        self.aead, self.iv, self.count = AESGCM(key), iv, 0

    def nonce(self):
        n = bytearray(self.iv)
        for i in range(8):
            n[11 - i] ^= (self.count >> (8 * i)) & 0xFF
        self.count += 1
        return bytes(n)

    def seal(self, text):
        header = struct.pack(">H", len(text))
        return header + self.aead.encrypt(self.nonce(), text, header)

    def open_all(self, buffer):
        """Opens every whole record at the front of a bytearray; returns the texts."""
        out = []
        while len(buffer) >= 2:
            size = struct.unpack(">H", bytes(buffer[:2]))[0]
            if len(buffer) < size + 18:
                break
            header, body = bytes(buffer[:2]), bytes(buffer[2:size + 18])
            del buffer[:size + 18]
            out.append(self.aead.decrypt(self.nonce(), body, header))
        return out


class Requester:
    """The relay's side towards the answering copy."""

    def __init__(self, level):
        self.level = level
        self.key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.nonce = os.urandom(32)
        modulus = self.key.public_key().public_numbers().n.to_bytes(256, "big")
        self.offer = b"\x01" + modulus + hashlib.sha256(LABEL + self.nonce).digest()

    def finish(self, answer, password="", lines=bytes(32)):
        secret = self.key.decrypt(answer[1:257], OAEP)
        self.keys = keys(self.level, self.offer, answer, self.nonce, secret, password, lines)
        return b"\x01" + self.nonce + self.keys["offerer mac"]


class Answerer:
    """The relay's side towards the requesting copy."""

    def __init__(self, level, offer):
        self.level, self.offer = level, offer
        modulus = rsa.RSAPublicNumbers(65537, int.from_bytes(offer[1:257], "big")).public_key()
        self.secret = os.urandom(32)
        self.answer = b"\x01" + modulus.encrypt(self.secret, OAEP) + os.urandom(32)

    def verdict(self, finish, password="", lines=bytes(32)):
        self.keys = keys(self.level, self.offer, self.answer, finish[1:33], self.secret, password, lines)
        ok = hmac.compare_digest(finish[33:65], self.keys["offerer mac"])
        return (b"\x01" + self.keys["answerer mac"]) if ok else (b"\x00" + bytes(32))


class Relay:
    """Listens on a loopback port for the calling copy and connects it to
    the called one. mode "record" forwards, "flip" forwards and, once
    `flip_next` is set, changes the last byte of the next piece from the
    caller; "mitm" runs the exchange with each copy itself."""

    def __init__(self, target_port, mode="record", password="wrong"):
        self.target_port, self.mode, self.password = target_port, mode, password
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.wire = bytearray()
        self.flip_next = False
        self.flipped = False
        self.codes = {}
        self.first_lines = {}
        self.pieces = []  # (monotonic time, from the caller, first bytes) of every piece
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=10)

    def seen(self):
        with self.lock:
            return bytes(self.wire)

    def run(self):
        self.listener.settimeout(60)
        try:
            a, _ = self.listener.accept()
        except OSError:
            return
        b = socket.create_connection(("127.0.0.1", self.target_port))
        self.a, self.b = a, b
        self.buf = {a: bytearray(), b: bytearray()}
        self.plain = {a: True, b: True}
        self.mitm = {}
        try:
            while not self.stopping:
                ready, _, _ = select.select([a, b], [], [], 0.1)
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    with self.lock:
                        self.wire += data
                        self.pieces.append((time.monotonic(), s is a, data[:3]))
                    self.note_line(s is a, data)
                    self.carry(s, data)
        finally:
            a.close()
            b.close()

    def note_line(self, from_caller, data):
        """The first line each way: the call line from the caller, the greeting
        from the called copy (the chat's exchange is bound to both)."""
        kind = "call" if from_caller else "greeting"
        seen = self.first_lines.get(kind, b"")
        if not seen.endswith(b"\n"):
            seen += data[:data.find(b"\n") + 1] if b"\n" in data else data
            self.first_lines[kind] = seen

    def lines(self):
        return lines_digest(self.first_lines.get("greeting", b""), self.first_lines.get("call", b""))

    def other(self, s):
        return self.b if s is self.a else self.a

    def carry(self, s, data):
        if self.mode == "flip" and s is self.a and self.flip_next and not self.flipped:
            data = data[:-1] + bytes([data[-1] ^ 1])
            self.flipped = True
        if self.mode != "mitm":
            self.other(s).sendall(data)
            return
        self.buf[s] += data
        self.step(s)

    # The man in the middle: whatever each copy sends is taken apart here.
    def step(self, s):
        buf, other = self.buf[s], self.other(s)
        while buf:
            m = self.mitm
            if "a_in" in m and s is self.a:  # sealed from A: open with leg A, seal for leg B
                for text in m["a_in"].open_all(buf):
                    other.sendall(m["b_out"].seal(text))
                return
            if "b_in" in m and s is self.b:
                for text in m["b_in"].open_all(buf):
                    other.sendall(m["a_out"].seal(text))
                return
            want = m.get("want", {}).get(s)
            if want:
                kind, size = want
                if len(buf) < size:
                    return
                message = bytes(buf[:size])
                del buf[:size]
                m["want"].pop(s)
                self.exchange(kind, message)
                continue
            at = buf.find(b"\xff\xfb")
            if s is self.a and at >= 0 and len(buf) >= at + 3 and buf[at + 2] in (0x84, 0x85):
                other.sendall(bytes(buf[:at]))
                m["level"] = buf[at + 2] - 0x80
                del buf[:at + 3]
                m.setdefault("want", {})[s] = ("offer", OFFER)
                continue
            at = buf.find(b"\xff\xfd")
            if s is self.b and at >= 0 and len(buf) >= at + 3 and buf[at + 2] in (0x84, 0x85):
                other.sendall(bytes(buf[:at]))
                del buf[:at + 3]
                m.setdefault("want", {})[s] = ("answer", ANSWER)
                continue
            keep = 2 if buf.endswith(b"\xff") or buf[-2:-1] == b"\xff" else 0
            send = bytes(buf[:len(buf) - keep])
            del buf[:len(buf) - keep]
            other.sendall(send)
            return

    def exchange(self, kind, message):
        m, level = self.mitm, self.mitm["level"]
        seq = bytes([0x80 + level])
        if kind == "offer":  # from A: answer A ourselves, and ask B with our own offer
            m["to_a"] = Answerer(level, message)
            m["to_b"] = Requester(level)
            self.b.sendall(b"\xff\xfb" + seq + m["to_b"].offer)
        elif kind == "answer":  # from B
            m["b_answer"] = message
            self.a.sendall(b"\xff\xfd" + seq + m["to_a"].answer)
            m["want"][self.a] = ("finish", FINISH)
        elif kind == "finish":  # from A
            verdict_for_a = m["to_a"].verdict(message, self.password, self.lines())
            m["verdict_for_a"] = verdict_for_a
            self.b.sendall(m["to_b"].finish(m["b_answer"], self.password, self.lines()))
            m["want"][self.b] = ("verdict", VERDICT)
        elif kind == "verdict":  # from B
            self.a.sendall(m["verdict_for_a"])
            if message[0] == 1 and m["verdict_for_a"][0] == 1:
                ka, kb = m["to_a"].keys, m["to_b"].keys
                self.codes = {"a": ka["code text"], "b": kb["code text"]}
                m["a_in"] = Direction(ka["offerer key"], ka["offerer iv"])
                m["a_out"] = Direction(ka["answerer key"], ka["answerer iv"])
                m["b_out"] = Direction(kb["offerer key"], kb["offerer iv"])
                m["b_in"] = Direction(kb["answerer key"], kb["answerer iv"])
