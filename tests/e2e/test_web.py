"""The personal web page served by the real program under Wine, to real clients:
curl and wget for the answers, headless Chromium for the page with its picture,
raw sockets for what browsers never do (silence, slowness, huge or unread requests)."""

import base64
import os
import shutil
import socket
import subprocess
import threading
import time

import vesk_bench as vb
from vesk_bench import poll

PAGE = b"<html><head><title>Hi</title></head><body><h1>Hello from Vesk</h1><img src='me.jpg'></body></html>\n"
# A 2x2 GIF: the picture the page shows.
PICTURE = base64.b64decode(b"R0lGODlhAgACAPAAAP8AAAAAACH5BAAAAAAALAAAAAACAAIAAAIChFEAOw==")
ARCHIVE = bytes(range(256)) * 40
MODIFIED = 1700000000  # Tue, 14 Nov 2023 22:13:20 GMT
FORM_0 = "Tue, 14 Nov 2023 22:13:20 GMT"
FORM_1 = "Tuesday, 14-Nov-23 22:13:20 GMT"


def raw_request(port, data, timeout=20.0, shut=False):
    """Sends bytes, reads until the server closes; the whole answer as bytes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        if shut:
            s.shutdown(socket.SHUT_WR)
        chunks = []
        while True:
            b = s.recv(65536)
            if not b:
                return b"".join(chunks)
            chunks.append(b)


def split(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        k, _, v = line.partition(": ")
        fields[k.lower()] = v
    return lines[0], fields, body


def curl(*args, timeout=30):
    return subprocess.run(["curl", "-s", "-S", "--max-time", "20"] + list(args), capture_output=True,
                          timeout=timeout)


class WebCase(vb.VeskCase):

    def site(self, name, settings=None, files=True, shipped=False):
        """Starts a copy serving its own page, picture and archive on a free port
        (with `shipped`, the sample page and picture that come with the program)."""
        folder = os.path.join(self.bench.tmp, name)
        os.makedirs(folder, exist_ok=True)
        paths = {"page": os.path.join(folder, "page.htm"), "pic": os.path.join(folder, "me.gif"),
                 "zip": os.path.join(folder, "stuff.zip")}
        if files:
            for key, data in (("page", PAGE), ("pic", PICTURE), ("zip", ARCHIVE)):
                with open(paths[key], "wb") as f:
                    f.write(data)
                os.utime(paths[key], (MODIFIED, MODIFIED))
        port = vb.free_port()
        values = {"ServerHttp": "1", "HttpPort": str(port), "HttpFil": vb.z_path(paths["page"]),
                  "HttpPic": vb.z_path(paths["pic"]), "HttpZip": vb.z_path(paths["zip"]), "LogLevel": "0"}
        if shipped:
            for key in ("HttpFil", "HttpPic", "HttpZip"):
                del values[key]
        values.update(settings or {})
        copy = self.bench.start(name, settings=values)
        copy.main_window()
        copy.http = port
        copy.folder = folder
        poll(lambda: self.answers(port), 30, "the web server of %s on port %d" % (name, port))
        return copy

    def answers(self, port):
        try:
            raw_request(port, b"HEAD / HTTP/1.0\r\n\r\n", timeout=2)
            return True  # bare contents answer a HEAD with nothing at all
        except OSError:
            return False

    def log_text(self, copy):
        path = os.path.join(copy.folder, "Vesk.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")


class Answers(WebCase):

    def test_pages_types_conditional_gets_and_errors_with_curl_and_wget(self):
        w = self.site("w", {"LogLevel": "97"})  # 0x01 | 0x20 | 0x40
        url = "http://127.0.0.1:%d" % w.http
        requests = 1  # the probe that found the server up

        r = curl("-i", url + "/")
        requests += 1
        status, fields, body = split(r.stdout)
        self.assertEqual(status, "HTTP/1.0 200 OK")
        self.assertEqual(body, PAGE)
        self.assertEqual(fields["content-type"], "text/html")
        self.assertEqual(fields["content-length"], str(len(PAGE)))
        self.assertEqual(fields["last-modified"], FORM_0)
        self.assertEqual(fields["server"], "Vesk/1.42")
        self.assertTrue(fields["date"].endswith(" GMT") and fields["expires"].endswith(" GMT"), fields)

        # The request's extension picks the file; the file's own extension its type.
        for path, data, ctype in (("/photo.JPG", PICTURE, "image/gif"), ("/x.tar.gz", PAGE, "text/html"),
                                  ("/get/it.zip", ARCHIVE, "application/x-zip-compressed"),
                                  ("/readme.txt", PAGE, "text/html"), ("/a.exe", ARCHIVE,
                                                                         "application/x-zip-compressed")):
            r = curl("-i", url + path)  # curl asks with HTTP/1.1
            requests += 1
            status, fields, body = split(r.stdout)
            self.assertEqual((status, fields.get("content-type"), body), ("HTTP/1.0 200 OK", ctype, data), path)

        got = os.path.join(w.folder, "wget.out")
        subprocess.run(["wget", "-q", "-O", got, url + "/index.html"], check=True, timeout=30)
        requests += 1
        with open(got, "rb") as f:
            self.assertEqual(f.read(), PAGE)

        # HEAD: the header with the length, and not one byte more.
        answer = raw_request(w.http, b"HEAD /me.gif HTTP/1.0\r\n\r\n")
        requests += 1
        status, fields, body = split(answer)
        self.assertEqual((status, fields["content-length"], body), ("HTTP/1.0 200 OK", str(len(PICTURE)), b""))
        r = curl("-I", url + "/")
        requests += 1
        self.assertIn(b"Content-Length: %d" % len(PAGE), r.stdout)

        # If-Modified-Since in both forms gives 304 without a body; any other date the file.
        for date in (FORM_0, FORM_1.upper()):
            answer = raw_request(w.http, ("GET / HTTP/1.0\r\nIf-Modified-Since: %s\r\n\r\n" % date).encode())
            requests += 1
            status, _, body = split(answer)
            self.assertEqual((status, body), ("HTTP/1.0 304 Not Modified.", b""), date)
        r = curl("-i", "-H", "If-Modified-Since: Wed, 15 Nov 2023 22:13:20 GMT", url + "/")
        requests += 1
        self.assertEqual(split(r.stdout)[2], PAGE)
        r = curl("-i", "-z", FORM_0, url + "/")  # curl's own conditional GET
        requests += 1
        self.assertTrue(r.stdout.startswith(b"HTTP/1.0 304"), r.stdout[:80])

        cases = (
            (b"POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.0 501 Not Implemented", True),
            (b"options / HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented", True),
            (b"BREW / HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", True),
            (b"GET / HTTP/1.0\n\n", "HTTP/1.0 400 Bad Request", True),
            (b"GET /\r\n\r\n", "HTTP/1.0 400 Bad Request", True),
            (b"GET / HTTP/x\r\n\r\n", "HTTP/1.0 400 Bad Request", True),
            (b"HEAD / HTTP/1.0 junk\r\n\r\n", "HTTP/1.0 400 Bad Request", False),  # HEAD: the header only
        )
        for request, expected, with_body in cases:
            answer = raw_request(w.http, request)
            requests += 1
            status, fields, body = split(answer)
            self.assertEqual(status, expected, request)
            self.assertEqual(fields["content-type"], "text/html")
            if with_body:
                self.assertIn(expected[9:].encode(), body, request)
            else:
                self.assertEqual(body, b"", request)
        r = curl("-X", "DELETE", "-i", url + "/")
        requests += 1
        self.assertTrue(r.stdout.startswith(b"HTTP/1.0 501 Not Implemented"), r.stdout[:60])

        # The log: "Incoming_Call" for each, "WWW" and the request line for the sound ones.
        poll(lambda: "GET /photo.JPG HTTP/1.1" in self.log_text(w), 10, "the request line in the log")
        log = self.log_text(w)
        self.assertIn("|- Incoming_Call  ---------------|", log)
        self.assertIn("|- WWW            ---------------|", log)
        self.assertIn("BREW / HTTP/1.0", log)  # a sound request line is logged before its method is judged
        self.assertNotIn("HTTP/x", log)  # one that is no request line is not

        self.assertEqual(self.close_copy(w), 0)
        saved = vb.read_ini(w.ini)
        self.assertEqual(saved["HttpCache"], "3")
        self.assertEqual(saved["HttpHits"], str(requests))

    def test_missing_page_redirection_and_bare_contents(self):
        gone = self.site("gone", files=False)
        moved = self.site("moved", {"ServerHttp": "9", "HttpUrl": "http://example.org/me/"})
        lost = self.site("lost", {"ServerHttp": "9", "HttpUrl": ""})
        bare = self.site("bare", {"ServerHttp": "5"})

        status, _, body = split(raw_request(gone.http, b"GET / HTTP/1.0\r\n\r\n"))
        self.assertEqual(status, "HTTP/1.0 404 Not found")
        self.assertIn(b"The requested URL was not found on this server.", body)

        r = curl("-i", "http://127.0.0.1:%d/anything.gif" % moved.http)
        status, fields, body = split(r.stdout)
        self.assertEqual((status, fields["location"]), ("HTTP/1.0 302 Moved Temporarily", "http://example.org/me/"))
        self.assertIn(b"temporarily located at<br>http://example.org/me/<p>", body)
        status, fields, body = split(raw_request(moved.http, b"HEAD / HTTP/1.0\r\n\r\n"))
        self.assertEqual((status, fields["location"], body), ("HTTP/1.0 302 Moved Temporarily",
                                                              "http://example.org/me/", b""))

        status, _, body = split(raw_request(lost.http, b"GET / HTTP/1.0\r\n\r\n"))
        self.assertEqual(status, "HTTP/1.0 500 Internal Server Error")
        self.assertIn(b"unable to resolve", body)

        self.assertEqual(raw_request(bare.http, b"GET /x.zip HTTP/1.0\r\n\r\n"), ARCHIVE)
        self.assertEqual(raw_request(bare.http, b"HEAD / HTTP/1.0\r\n\r\n"), b"")

    def test_chromium_shows_the_page_with_its_picture(self):
        browser = shutil.which("chromium") or shutil.which("chromium-browser")
        self.assertIsNotNone(browser, "chromium is not installed (scripts/setup.sh)")
        w = self.site("c", {"LogLevel": "96"}, files=False, shipped=True)
        profile = os.path.join(self.bench.tmp, "chromium-profile")
        shot = os.path.join(vb.shots_dir(), "web-chromium-page.png")
        os.makedirs(vb.shots_dir(), exist_ok=True)
        r = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                            "--window-size=640,360", "--screenshot=" + shot, "http://127.0.0.1:%d/" % w.http],
                           capture_output=True, timeout=120)
        self.assertTrue(os.path.exists(shot), r.stderr[-500:])
        poll(lambda: "GET /vesk.gif" in self.log_text(w), 20, "Chromium fetching the picture")
        dom = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                              "--dump-dom", "http://127.0.0.1:%d/" % w.http], capture_output=True, timeout=120)
        self.assertIn(b"Hello, and welcome to my computer!", dom.stdout)
        # The picture arrived whole and as what it is.
        status, fields, body = split(raw_request(w.http, b"GET /vesk.gif HTTP/1.0\r\n\r\n"))
        with open(os.path.join(vb.stage_dir(), "vesk.gif"), "rb") as f:
            self.assertEqual((status, fields["content-type"], body), ("HTTP/1.0 200 OK", "image/gif", f.read()))


class PortTaken(WebCase):

    def test_a_second_server_on_the_same_port_reports_that_it_cannot_bind(self):
        first = self.site("first")
        second = self.bench.start("second", settings={"ServerHttp": "1", "HttpPort": str(first.http)})
        report = self.drv.find(caption="Vesk HTTP Server FATAL error", timeout=30)
        self.assertIsNotNone(report, "no report of the port in use")
        self.assertIn("could not bind to a socket", self.drv.text(report, 5022).replace("\r\n", "\n"))
        second.main_window()
        self.assertEqual(split(raw_request(first.http, b"GET / HTTP/1.0\r\n\r\n"))[2], PAGE)


class NoClientStallsIt(WebCase):

    def test_silent_slow_huge_and_unread_requests_cost_only_their_own_connection(self):
        w = self.site("s", {"ServerTimeout": "3", "HttpHeadTimeout": "3"})
        silent = [socket.create_connection(("127.0.0.1", w.http)) for _ in range(8)]
        slow = socket.create_connection(("127.0.0.1", w.http))
        slow.sendall(b"GET / HT")

        # Meanwhile everybody else is served at once.
        start = time.monotonic()
        self.assertEqual(split(raw_request(w.http, b"GET / HTTP/1.0\r\n\r\n"))[2], PAGE)
        self.assertLess(time.monotonic() - start, 2.5)

        # The silent and the slow ones are dropped after the head's time.
        for s in silent + [slow]:
            s.settimeout(15)
            self.assertEqual(s.recv(100), b"")
            s.close()
        self.assertLess(time.monotonic() - start, 12)

        # A request line too large for the header buffer: 400, and the connection closed.
        answer = raw_request(w.http, b"GET /" + b"a" * 20000 + b" HTTP/1.0\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.0 400 Bad Request"), answer[:60])

        # A request with much more after its header: the answer arrives whole, not reset.
        for _ in range(3):
            answer = raw_request(w.http, b"GET / HTTP/1.0\r\nX: 1\r\n\r\n" + b"junk" * 30000)
            self.assertEqual(split(answer)[2], PAGE)

    def test_a_hundred_clients_at_once_are_all_served(self):
        w = self.site("h")
        results = [None] * 100
        gate = threading.Barrier(100)

        def client(i):
            try:
                gate.wait(10)
                results[i] = split(raw_request(w.http, b"GET /me.gif HTTP/1.0\r\n\r\n", timeout=60))[2]
            except Exception as e:  # noqa: BLE001 - the failure is what the test reports
                results[i] = e

        threads = [threading.Thread(target=client, args=(i,)) for i in range(100)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(90)
        lost = [r for r in results if r != PICTURE]
        self.assertEqual(lost, [], "%d of 100 clients lost" % len(lost))


if __name__ == "__main__":
    vb.main()
