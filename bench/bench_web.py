#!/usr/bin/env python3
"""Web server throughput: wrk against the real vesk.exe under Wine serving a
small page, at 100 and at 1,000 concurrent connections, and in the same run
under the same Wine against (a) a bare thread-per-connection server (the
floor) and (b) the fastest minimal server we can write (several threads
that accept, receive once, send a ready answer and close: the ceiling); then
vesk.exe again while a crowd of slow clients (one byte every 5 s) is held
open; nginx natively for the machine's limit. Prints requests per second,
errors and the ratios.

    make native win && python3 bench/bench_web.py [--seconds 10] [--slow 500] [--no-nginx]

Everything listens on 127.0.0.1 only; every server is started here and ended
by its pid.
"""

import argparse
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import test_web_crowds as crowds  # noqa: E402
import vesk_bench as vb  # noqa: E402

PAGE = b"<html><head><title>Bench</title></head><body><h1>Hello</h1>" + b"<p>Vesk web page.</p>" * 20 + \
       b"</body></html>\n"
LOADS = (100, 1000)


def wait_port(port, timeout=30):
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


def build_win(name, out):
    src = os.path.join(HERE, name)
    subprocess.run(["i686-w64-mingw32-gcc-posix", "-O2", "-static", src, "-lws2_32", "-o", out], check=True)


def measure(name, port, seconds, results):
    for load in LOADS:
        rps, errors = run_wrk(port, load, seconds)
        results[(name, load)] = (rps, errors)
        print("%-34s %5d connections: %9.0f requests/s, %d errors" % (name, load, rps, errors), flush=True)


def start_wine(bench, folder, name, source, port, page):
    exe = os.path.join(folder, name + ".exe")
    build_win(source, exe)
    out = open(os.path.join(folder, name + ".log"), "wb")
    return subprocess.Popen(["wine", exe, str(port), vb.z_path(page)], env=bench.driver.env, stdout=out, stderr=out,
                            start_new_session=True)


def ratio(a, b):
    return a / b if b else float("inf")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--slow", type=int, default=500, help="slow clients held in the last run")
    parser.add_argument("--no-nginx", action="store_true")
    args = parser.parse_args()
    for tool in ("wrk", "wine", "i686-w64-mingw32-gcc-posix"):
        if not shutil.which(tool):
            sys.exit("%s is missing: run scripts/setup.sh" % tool)
    resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)

    folder = tempfile.mkdtemp(prefix="vesk-bench-web-")
    os.chmod(folder, 0o755)
    www = os.path.join(folder, "www")
    os.makedirs(www)
    page = os.path.join(www, "index.htm")
    with open(page, "wb") as f:
        f.write(PAGE)
    old = time.time() - 3600  # a page that has settled, as a user's page has
    os.utime(page, (old, old))
    os.chmod(www, 0o755)
    results = {}
    bench = vb.Bench("bench-web")
    procs = []
    ours, slow_name = "vesk.exe under Wine", "vesk.exe, %d slow clients held" % args.slow
    try:
        # Ours: the real program, its log off, serving the page.
        port = vb.free_port()
        copy = bench.start("web", settings={"ServerHttp": "1", "HttpPort": str(port), "LogLevel": "0",
                                            "HttpFil": vb.z_path(page)})
        copy.main_window(timeout=60)
        if not wait_port(port):
            sys.exit("vesk's web server did not answer")
        measure(ours, port, args.seconds, results)
        with crowds.Crowd(port, args.slow, gap=5.0) as crowd:
            measure(slow_name, port, args.seconds, results)
        print("    slow clients closed by the server and opened again: %d" % crowd.reopened)
        copy.kill()

        for name, source in (("bare thread per connection", "bench_web_bare_win.c"),
                             ("minimal (accept, recv, send)", "bench_web_minimal_win.c")):
            wport = vb.free_port()
            proc = start_wine(bench, folder, source.split("_")[2], source, wport, page)
            procs.append(proc)
            if not wait_port(wport):
                sys.exit("the %s server did not answer" % name)
            measure(name, wport, args.seconds, results)
            stop(proc)

        if not args.no_nginx:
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
        rps, errors = results[(ours, load)]
        slow_rps, slow_errors = results[(slow_name, load)]
        line = "%5d connections: vesk/bare = %.2fx, vesk/minimal = %.2fx, slow-held/plain = %.2fx" % (
            load, ratio(rps, results[("bare thread per connection", load)][0]),
            ratio(rps, results[("minimal (accept, recv, send)", load)][0]), ratio(slow_rps, rps))
        if ("nginx (native)", load) in results:
            line += ", vesk/nginx = %.3f" % ratio(rps, results[("nginx (native)", load)][0])
        print(line + ", vesk errors %d, with the slow crowd %d" % (errors, slow_errors))


if __name__ == "__main__":
    main()
