#!/usr/bin/env python3
"""Web server throughput: wrk against the real vesk.exe under Wine serving a
small page, at 100 and at 1,000 concurrent connections, and in the same run
against nginx natively (the machine's limit; one response per connection, as
ours) and a bare thread-per-connection server under the same Wine (the floor
for this design). Prints requests per second, errors and the ratios.

    make native win && python3 bench/bench_web.py [--seconds 10]

Everything listens on 127.0.0.1 only; every server is started here and ended
by its pid.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vesk_bench as vb  # noqa: E402

PAGE = b"<html><head><title>Bench</title></head><body><h1>Hello</h1>" + b"<p>Vesk web page.</p>" * 20 + \
       b"</body></html>\n"
LOADS = (100, 1000)


def wait_port(port, timeout=30):
    import socket
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.sendall(b"GET / HTTP/1.0\r\n\r\n")
                while s.recv(65536):
                    pass
            return True
        except OSError:
            time.sleep(0.1)
    return False


def run_wrk(port, connections, seconds):
    threads = 4 if connections >= 4 else 1
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--timeout", "10s",
                          "http://127.0.0.1:%d/index.htm" % port], capture_output=True, text=True,
                         timeout=seconds + 60).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    for line in out.splitlines():
        if "errors" in line or "Non-2xx" in line:
            print("    wrk: " + line.strip(), flush=True)
    errors = 0
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    if m:
        errors += sum(int(x) for x in m.groups())
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if m:
        errors += int(m.group(1))
    return rps, errors


def stop(proc):
    if proc and proc.poll() is None:
        os.kill(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait(timeout=10)


def start_nginx(folder, port):
    conf = os.path.join(folder, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""daemon off;
worker_processes auto;
pid %(d)s/nginx.pid;
error_log %(d)s/nginx-error.log;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path %(d)s/body;
    proxy_temp_path %(d)s/proxy;
    fastcgi_temp_path %(d)s/fastcgi;
    uwsgi_temp_path %(d)s/uwsgi;
    scgi_temp_path %(d)s/scgi;
    server {
        listen 127.0.0.1:%(p)d backlog=1024;
        root %(d)s/www;
    }
}
""" % {"d": folder, "p": port})
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    return subprocess.Popen([nginx, "-c", conf, "-p", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def build_bare(out):
    src = os.path.join(HERE, "bench_web_bare_win.c")
    subprocess.run(["i686-w64-mingw32-gcc-posix", "-O2", "-static", src, "-lws2_32", "-o", out], check=True)


def measure(name, port, seconds, results):
    for load in LOADS:
        rps, errors = run_wrk(port, load, seconds)
        results[(name, load)] = (rps, errors)
        print("%-28s %5d connections: %9.0f requests/s, %d errors" % (name, load, rps, errors), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    for tool in ("wrk", "wine", "i686-w64-mingw32-gcc-posix"):
        if not shutil.which(tool):
            sys.exit("%s is missing: run scripts/setup.sh" % tool)

    folder = tempfile.mkdtemp(prefix="vesk-bench-web-")
    os.chmod(folder, 0o755)
    www = os.path.join(folder, "www")
    os.makedirs(www)
    for name in ("index.htm",):
        with open(os.path.join(www, name), "wb") as f:
            f.write(PAGE)
        old = time.time() - 3600  # a page that has settled, as a user's page has
        os.utime(os.path.join(www, name), (old, old))
    os.chmod(www, 0o755)
    results = {}
    bench = vb.Bench("bench-web")
    procs = []
    try:
        # Ours: the real program, its log off, serving the page.
        port = vb.free_port()
        copy = bench.start("web", settings={"ServerHttp": "1", "HttpPort": str(port), "LogLevel": "0",
                                            "HttpFil": vb.z_path(os.path.join(www, "index.htm"))})
        copy.main_window(timeout=60)
        if not wait_port(port):
            sys.exit("vesk's web server did not answer")
        measure("vesk.exe under Wine", port, args.seconds, results)
        copy.kill()

        # The floor: thread per connection under the same Wine.
        bare = os.path.join(folder, "bare.exe")
        build_bare(bare)
        bport = vb.free_port()
        out = open(os.path.join(folder, "bare.log"), "wb")
        proc = subprocess.Popen(["wine", bare, str(bport), vb.z_path(os.path.join(www, "index.htm"))],
                                env=bench.driver.env, stdout=out, stderr=out, start_new_session=True)
        procs.append(proc)
        if not wait_port(bport):
            sys.exit("the bare server did not answer")
        measure("bare thread per connection", bport, args.seconds, results)
        stop(proc)

        # The machine's limit: nginx natively.
        nport = vb.free_port()
        proc = start_nginx(folder, nport)
        procs.append(proc)
        if not wait_port(nport):
            sys.exit("nginx did not answer")
        measure("nginx (native)", nport, args.seconds, results)
        stop(proc)
    finally:
        for p in procs:
            stop(p)
        bench.finish()
        shutil.rmtree(folder, ignore_errors=True)

    print()
    for load in LOADS:
        ours, errors = results[("vesk.exe under Wine", load)]
        bare = results[("bare thread per connection", load)][0]
        nginx = results[("nginx (native)", load)][0]
        print("%5d connections: vesk/bare = %.2fx, vesk/nginx = %.3f, vesk errors %d" %
              (load, ours / bare if bare else float("inf"), ours / nginx if nginx else 0.0, errors))


if __name__ == "__main__":
    main()
