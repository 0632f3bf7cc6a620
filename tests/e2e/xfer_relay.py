"""A loopback relay between a file sender and its receiver, for tests and benchmarks:
it forwards both directions unchanged, notes when each of the receiver's lines passed
(the receiver only ever sends lines), counts the sender's bytes after each file
request, and can cut the connection part-way through one requested file.

    relay = XferRelay(target_port)        # listens on relay.port
    relay.cut_file(b"3", 400000)          # hang up after 400000 bytes of file 3's data
    ...
    relay.lines                           # [(monotonic time, line bytes), ...]
    relay.data_after(b"3")                # sender bytes that followed each request of file 3
    relay.entries()                       # {path: (number, size)} of the first list
    relay.close()

XferRelay(target_port, hide_resume=True) takes the resume bit (0x0400) out of the
receiver's greeting, so that the two copies speak the lines of a peer without it.
The sealed bit (0x4000) always goes: the relay reads the lines in the clear.
"""

import socket
import threading
import time


class XferRelay:

    def __init__(self, target_port, host="127.0.0.1", hide_resume=False):
        self.target = (host, target_port)
        self.hide_resume = hide_resume
        self.listing = b""        # what the sender sent before the first file request
        self.server = socket.socket()
        self.server.bind((host, 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.lines = []           # the receiver's lines, each with the time it passed
        self.requests = []        # [file number, sender bytes after the request]
        self.sender_bytes = 0     # every byte the sender sent, over every connection
        self.sender_times = []    # (monotonic time, bytes) of each piece the sender sent
        self.connections = 0
        self._cut = None          # (file number, bytes) of a cut still to come
        self._stop = False
        self._open = []
        threading.Thread(target=self._accept, daemon=True).start()

    def cut_file(self, number, after):
        """Hangs up both sides once `after` bytes of file `number`'s data have passed."""
        with self.lock:
            self._cut = (number, after)

    def data_after(self, number):
        with self.lock:
            return [r[1] for r in self.requests if r[0] == number]

    def entries(self):
        """The first list as the sender sent it: {path: (number, size)}, in either form
        ("<n> <size> <path>" or "<n> <size> <modified> <path>")."""
        with self.lock:
            text = self.listing
        found = {}
        for line in text.split(b"\r\n"):
            parts = line.split(b" ", 3)
            if len(parts) < 3 or not parts[0].isdigit() or parts[0] == b"0":
                continue
            path = parts[-1] if len(parts) == 4 else parts[2]
            found[path.decode("latin-1")] = (parts[0], int(parts[1]))
        return found

    def times_of(self, prefix):
        with self.lock:
            return [t for t, line in self.lines if line.startswith(prefix)]

    def close(self):
        self._stop = True
        for s in [self.server] + self._open:
            try:
                s.close()
            except OSError:
                pass

    def _accept(self):
        while not self._stop:
            try:
                down, _ = self.server.accept()
            except OSError:
                return
            up = socket.create_connection(self.target)
            for s in (down, up):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.connections += 1
                self._open += [down, up]
            # The caller (down) is the sender; the listener (up) is the receiver.
            threading.Thread(target=self._sender_side, args=(down, up), daemon=True).start()
            threading.Thread(target=self._receiver_side, args=(up, down), daemon=True).start()

    def _hang_up(self, *socks):
        for s in socks:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def _recv(self, src, dst):
        """What came from src; nothing (and both hung up) at its end."""
        try:
            data = src.recv(65536)
        except OSError:
            data = b""
        if not data:
            self._hang_up(src, dst)
        return data

    def _receiver_side(self, src, dst):
        pending = b""
        first = True
        while True:
            data = self._recv(src, dst)
            if not data:
                return
            if first and data.startswith(b"Veskd 0002 "):
                # The relay reads the file call's lines: the sealed bit (0x4000) goes,
                # so that the copies speak them in the clear.
                flags = int(data[11:15], 16) & ~(0x0400 if self.hide_resume else 0) & ~0x4000
                data = data[:11] + b"%04x" % flags + data[15:]
            first = False
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self._note_line(line + b"\n")
            try:
                dst.sendall(data)
            except OSError:
                self._hang_up(src, dst)
                return

    def _note_line(self, line):
        with self.lock:
            self.lines.append((time.monotonic(), line))
            if line.startswith(b"Veskf: send file "):
                self.requests.append([line.split(b" ")[3], 0, None, None])

    def _sender_side(self, src, dst):
        while True:
            data = self._recv(src, dst)
            if not data:
                return
            with self.lock:
                cut = None
                if self.requests:
                    current = self.requests[-1]
                    room = None
                    if self._cut and self._cut[0] == current[0]:
                        room = self._cut[1] - current[1]
                    if room is not None and room <= len(data):
                        data, cut = data[:max(room, 0)], True
                        self._cut = None
                    current[1] += len(data)
                    now = time.monotonic()
                    current[2] = current[2] or now
                    current[3] = now
                else:
                    self.listing += data
                self.sender_bytes += len(data)
                self.sender_times.append((time.monotonic(), len(data)))
            try:
                dst.sendall(data)
            except OSError:
                cut = True
            if cut:
                self._hang_up(src, dst)
                return
