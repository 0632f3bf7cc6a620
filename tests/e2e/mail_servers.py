"""Private instances of Debian's postfix and dovecot for the mail suites.

Each instance lives in a folder of its own (configuration, queue, state, logs),
listens on a free high port of 127.0.0.1 only, and is started and ended by the
suite through its process id; nothing is installed or left running as a system
service. Postfix delivers every mail for the domain to one maildir; dovecot
serves that maildir over POP3 to one user from a passwd file.

With certificates (`Tls`), postfix also listens for submission with STARTTLS
and for TLS from the first byte, both asking for a login that dovecot checks
(SASL through dovecot's auth socket), and on one TLS port per further
certificate; dovecot offers STLS and listens for POP3 over TLS as well.
"""

import atexit
import os
import pwd
import grp
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import tls_peer
import vesk_bench as vb

DOMAIN = "example.test"
USER = "bob"
PASSWORD = "s3cret-pop"


def _owner():
    # The mail store belongs to an unprivileged account that both servers know.
    user = pwd.getpwnam("nobody")
    return user.pw_uid, grp.getgrnam("nogroup").gr_gid


def socket_dir():
    """A short folder under /tmp for Unix sockets: a socket's path holds at most 107 bytes, and
    the test folders below a checkout can be deeper than that leaves room for. Removed at exit."""
    path = tempfile.mkdtemp(prefix="vesk-sock-", dir="/tmp")
    os.chmod(path, 0o755)
    atexit.register(shutil.rmtree, path, True)
    return path


def _wait_port(port, timeout, what, pid=None, log=None, greets=True):
    def up():
        if pid is not None and not vb._pid_alive(pid):
            raise vb.BenchError("%s ended at start; see %s" % (what, log))
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(5)
                return bool(s.recv(1)) if greets else True
        except OSError:
            return False
    vb.poll(up, timeout, what + " listening")


def _stop(pid, timeout=20):
    if pid is None or not vb._pid_alive(pid):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not vb._pid_alive(pid):
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Maildir:
    """The one mailbox both servers share."""

    def __init__(self, root):
        self.home = os.path.join(root, "home", USER)
        self.path = os.path.join(self.home, "Maildir")
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(self.path, sub), exist_ok=True)
        uid, gid = _owner()
        for folder, dirs, files in os.walk(os.path.join(root, "home")):
            os.chown(folder, uid, gid)
            for f in files:
                os.chown(os.path.join(folder, f), uid, gid)
        self.count = 0

    def put(self, raw):
        """Writes one mail straight into new/ (for filling big boxes fast)."""
        self.count += 1
        name = "%d.M%dP%d.vesk-test" % (1700000000 + self.count, self.count, os.getpid())
        path = os.path.join(self.path, "new", name)
        with open(path, "wb") as f:
            f.write(raw)
        os.chown(path, *_owner())

    def mails(self):
        out = []
        for sub in ("new", "cur"):
            folder = os.path.join(self.path, sub)
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    out.append(f.read())
        return out


class Tls:
    """What the servers need for TLS: the certificate and key they show, the
    further certificates postfix shows on ports of their own (name -> (cert, key)),
    and the dovecot auth socket through which postfix checks logins."""

    def __init__(self, cert, key, others=None, auth_socket=None):
        self.cert = cert
        self.key = key
        self.others = dict(others or {})
        self.auth_socket = auth_socket


# A login is wanted before mail is taken: the loopback network alone is not enough.
LOGIN_WANTED = ("-o smtpd_sasl_auth_enable=yes -o smtpd_tls_auth_only=yes "
                "-o smtpd_relay_restrictions=permit_sasl_authenticated,reject "
                "-o smtpd_recipient_restrictions=permit_sasl_authenticated,reject")


class Postfix:
    """postfix on 127.0.0.1:<port>, delivering mail for DOMAIN to the maildir;
    with `tls` also on `submission_port` (STARTTLS), `smtps_port` (TLS) and
    `cert_ports[name]` (TLS with that certificate, no login wanted)."""

    def __init__(self, root, maildir, tls=None):
        self.root = os.path.join(root, "postfix")
        self.conf = os.path.join(self.root, "etc")
        # Daemons reach each other by sockets named from the queue folder's full path.
        self.queue = os.path.join(socket_dir(), "queue")
        self.data = os.path.join(self.root, "data")
        self.log = os.path.join(self.root, "postfix.log")
        self.maildir = maildir
        self.port = vb.free_port()
        self.submission_port = self.smtps_port = None
        self.cert_ports = {}
        self.pid = None
        for d in (self.conf, self.queue, self.data):
            os.makedirs(d, exist_ok=True)
        os.chown(self.data, pwd.getpwnam("postfix").pw_uid, grp.getgrnam("postfix").gr_gid)
        uid, gid = _owner()
        base = os.path.dirname(os.path.dirname(maildir.home))  # the folder that holds home/
        main = {
            "compatibility_level": "3.6",
            "queue_directory": self.queue,
            "data_directory": self.data,
            "mail_owner": "postfix",
            "setgid_group": "postdrop",
            "myhostname": "mail." + DOMAIN,
            "mydomain": DOMAIN,
            "myorigin": DOMAIN,
            "mydestination": "",
            "inet_interfaces": "127.0.0.1",
            "inet_protocols": "ipv4",
            "mynetworks": "127.0.0.0/8",
            "relayhost": "",
            "relay_domains": "",
            "smtpd_relay_restrictions": "permit_mynetworks, reject_unauth_destination",
            "smtpd_recipient_restrictions": "reject_unlisted_recipient",
            "virtual_mailbox_domains": DOMAIN,
            "virtual_mailbox_base": os.path.join(base, "home"),
            "virtual_mailbox_maps": "inline:{ %s@%s=%s/Maildir/ }" % (USER, DOMAIN, USER),
            "virtual_uid_maps": "static:%d" % uid,
            "virtual_gid_maps": "static:%d" % gid,
            "virtual_minimum_uid": "1",
            "maillog_file": self.log,
            "maillog_file_prefixes": os.path.dirname(self.log),
            "smtputf8_enable": "no",
            "biff": "no",
            "alias_maps": "",
            "alias_database": "",
            "local_recipient_maps": "",
            "message_size_limit": "10240000",
            "shlib_directory": "/usr/lib/postfix",
            "daemon_directory": "/usr/lib/postfix/sbin",
            "meta_directory": "/etc/postfix",
            "command_directory": "/usr/sbin",
        }
        services = ["127.0.0.1:%d inet n - n - - smtpd" % self.port]
        if tls:
            services += self._tls_services(main, tls)
        with open(os.path.join(self.conf, "main.cf"), "w") as f:
            for k, v in main.items():
                f.write("%s = %s\n" % (k, v))
        services += [
            "pickup unix n - n 60 1 pickup",
            "cleanup unix n - n - 0 cleanup",
            "qmgr unix n - n 300 1 qmgr",
            "rewrite unix - - n - - trivial-rewrite",
            "bounce unix - - n - 0 bounce",
            "defer unix - - n - 0 bounce",
            "trace unix - - n - 0 bounce",
            "verify unix - - n - 1 verify",
            "flush unix n - n 1000? 0 flush",
            "proxymap unix - - n - - proxymap",
            "smtp unix - - n - - smtp",
            "relay unix - - n - - smtp",
            "error unix - - n - - error",
            "retry unix - - n - - error",
            "discard unix - - n - - discard",
            "virtual unix - n n - - virtual",
            "anvil unix - - n - 1 anvil",
            "scache unix - - n - 1 scache",
            "postlog unix-dgram n - n - 1 postlogd",
        ]
        with open(os.path.join(self.conf, "master.cf"), "w") as f:
            f.write("\n".join(services) + "\n")

    def _tls_services(self, main, tls):
        main.update({
            "smtpd_tls_cert_file": tls.cert,
            "smtpd_tls_key_file": tls.key,
            "smtpd_tls_security_level": "may",
            "smtpd_tls_loglevel": "1",
            "smtpd_sasl_type": "dovecot",
            "smtpd_sasl_path": tls.auth_socket,
            "smtpd_sasl_auth_enable": "no",
        })
        self.submission_port = vb.free_port()
        self.smtps_port = vb.free_port()
        services = [
            "127.0.0.1:%d inet n - n - - smtpd -o smtpd_tls_security_level=encrypt %s"
            % (self.submission_port, LOGIN_WANTED),
            "127.0.0.1:%d inet n - n - - smtpd -o smtpd_tls_wrappermode=yes %s" % (self.smtps_port, LOGIN_WANTED),
        ]
        # smtpd takes its TLS randomness and session keys from tlsmgr.
        services.append("tlsmgr unix - - n 1000? 1 tlsmgr")
        for name, (cert, key) in tls.others.items():
            self.cert_ports[name] = vb.free_port()
            services.append("127.0.0.1:%d inet n - n - - smtpd -o smtpd_tls_wrappermode=yes "
                            "-o smtpd_tls_cert_file=%s -o smtpd_tls_key_file=%s" % (self.cert_ports[name], cert, key))
        return services

    def _make_queue(self):
        # What "postfix start" would create; done here so that nothing outside
        # this folder (no default main.cf) is needed.
        pf = pwd.getpwnam("postfix").pw_uid
        pg = grp.getgrnam("postfix").gr_gid
        drop = grp.getgrnam("postdrop").gr_gid
        for name in ("active", "bounce", "corrupt", "defer", "deferred", "flush", "hold", "incoming",
                     "private", "saved", "trace", "maildrop", "public", "pid"):
            path = os.path.join(self.queue, name)
            os.makedirs(path, exist_ok=True)
            if name == "pid":
                os.chmod(path, 0o755)
            elif name == "maildrop":
                os.chown(path, pf, drop)
                os.chmod(path, 0o730)
            elif name == "public":
                os.chown(path, pf, drop)
                os.chmod(path, 0o710)
            else:
                os.chown(path, pf, pg)
                os.chmod(path, 0o700)

    def start(self):
        env = dict(os.environ, MAIL_CONFIG=self.conf)
        self._make_queue()
        with open(os.path.join(self.root, "master.out"), "wb") as out:
            proc = subprocess.Popen(["/usr/lib/postfix/sbin/master", "-c", self.conf, "-d"], env=env,
                                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.proc = proc
        self.pid = proc.pid
        atexit.register(self.stop)
        _wait_port(self.port, 30, "postfix", self.pid, self.root)
        if self.submission_port:
            _wait_port(self.submission_port, 30, "postfix submission", self.pid, self.root)
            # The TLS ports greet only after a handshake: a connection taken is enough.
            for port in [self.smtps_port] + list(self.cert_ports.values()):
                _wait_port(port, 30, "postfix TLS", self.pid, self.root, greets=False)
        return self

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        _stop(self.pid)
        if getattr(self, "proc", None):
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        self.pid = None


class Dovecot:
    """dovecot, POP3 only, on 127.0.0.1:<port> for USER/PASSWORD; with `tls`
    also POP3 over TLS on `pop3s_port`, STLS on <port>, and the auth socket
    for postfix at `tls.auth_socket`."""

    def __init__(self, root, maildir, log_usecs=False, tls=None):
        self.root = os.path.join(root, "dovecot")
        self.run = socket_dir()
        self.state = os.path.join(self.root, "state")
        self.log = os.path.join(self.root, "dovecot.log")
        self.port = vb.free_port()
        self.pid = None
        for d in (self.run, self.state):
            os.makedirs(d, exist_ok=True)
        uid, gid = _owner()
        passwd = os.path.join(self.root, "passwd")
        with open(passwd, "w") as f:
            f.write("%s:{PLAIN}%s:%d:%d::%s\n" % (USER, PASSWORD, uid, gid, maildir.home))
        conf = """
protocols = pop3
listen = 127.0.0.1
base_dir = {run}
state_dir = {state}
log_path = {log}
info_log_path = {log}
{security}
first_valid_uid = 1
first_valid_gid = 1
mail_location = maildir:{maildir}
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {passwd}
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {passwd}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    address = 127.0.0.1
    port = {pop3s_port}
    ssl = {pop3s_ssl}
  }}
}}
{auth_service}
service anvil {{
  chroot =
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0600
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
""".format(run=self.run, state=self.state, log=self.log, maildir=maildir.path, passwd=passwd,
           port=self.port, **self._tls_parts(tls))
        if log_usecs:
            # Login and logout to the microsecond: the benchmark's clock.
            conf = 'log_timestamp = "%Y-%m-%d %H:%M:%S.%{usecs} "\n' + conf
        self.conf = os.path.join(self.root, "dovecot.conf")
        with open(self.conf, "w") as f:
            f.write(conf)

    def _tls_parts(self, tls):
        if not tls:
            return {"security": "ssl = no\ndisable_plaintext_auth = no\nauth_mechanisms = plain\n"
                                "login_trusted_networks = 127.0.0.0/8",
                    "pop3s_port": 0, "pop3s_ssl": "no", "auth_service": ""}
        self.pop3s_port = vb.free_port()
        # dovecot counts a loopback login as secured anyway; its log says "TLS" for one over TLS.
        security = ("ssl = required\nssl_cert = <{cert}\nssl_key = <{key}\ndisable_plaintext_auth = yes\n"
                    "auth_mechanisms = plain login\nverbose_ssl = no").format(cert=tls.cert, key=tls.key)
        auth = ""
        if tls.auth_socket:
            auth = "service auth {\n  unix_listener %s {\n    mode = 0666\n  }\n}\n" % tls.auth_socket
        return {"security": security, "pop3s_port": self.pop3s_port, "pop3s_ssl": "yes", "auth_service": auth}

    def start(self):
        with open(os.path.join(self.root, "dovecot.out"), "wb") as out:
            proc = subprocess.Popen(["dovecot", "-F", "-c", self.conf], stdout=out, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self.proc = proc
        self.pid = proc.pid
        atexit.register(self.stop)
        _wait_port(self.port, 30, "dovecot", self.pid, self.root)
        return self

    def stop(self):
        _stop(self.pid)
        if getattr(self, "proc", None):
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        self.pid = None


def available():
    return shutil.which("postfix") is not None and shutil.which("dovecot") is not None


def fill_announcements(box, count, first):
    """Fills the box with `count` mails: a few announcements (the first one's value
    is `first`) among look-alikes that are none. The values a scan must list, in order."""
    values = [first, "10.0.0.7+carl@example.test", "10.0.0.8:5000", "10.0.0.9+\"Dee\"<dee@example.test>"]
    at = [max(1, count * k // 1000) for k in (17, 400, 777, 999)]
    step = max(5, count // 10)  # how often each kind of look-alike comes
    wanted = []
    body = b"\r\n" + b"just some text of a mail\r\n" * 20
    for i in range(1, count + 1):
        head = "Return-Path: <x%d@example.test>\r\nFrom: x%d@example.test\r\nTo: %s@%s\r\nSubject: mail %d\r\n" % (
            i, i, USER, DOMAIN, i)
        if i in at:
            value = values[at.index(i)]
            head += "X-Mailer: Vesk 1.42\r\nX-Vesk: %s\r\n" % value
            wanted.append(value)
        elif i == count // 2:
            head += "x-mailer: vesk 1.42\r\nx-vesk:   10.0.0.50+eve@example.test  \r\n"
            wanted.append("10.0.0.50+eve@example.test")
        elif i % step == 1:
            head += "X-Vesk: 10.9.9.%d\r\n" % (i // step)  # no X-Mailer: not one
        elif i % step == 2:
            head += "X-Mailer: Vesk 1.42\r\n"  # no X-Vesk: not one
        elif i % step == 3:
            head += "X-Mailer: Vesk 1.42\r\nX-Vesk: \r\n"  # empty value: not one
        elif i % step == 4:
            box.put(head.encode() + b"\r\nX-Mailer: Vesk 1.42\r\nX-Vesk: 10.8.8.8\r\n")  # in the body only
            continue
        box.put(head.encode() + body)
    return wanted


def _probe(bench, *args):
    """Runs tls-probe.exe in the bench's prefix: (exit status, its output)."""
    exe = os.path.join(vb.stage_dir(), "tls-probe.exe")
    done = subprocess.run(["wine", exe] + [str(a) for a in args], env=vb.wine_env(bench.display),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout.decode("latin-1")


def trust_authority(bench, ca_pem):
    """Puts a test authority into the Root store of the bench's private Wine prefix,
    and sees a chain to it accepted (its "good" certificate, beside it), since a
    change of that store has been seen not to take once in a while."""
    folder = os.path.dirname(ca_pem)
    peer = subprocess.Popen([sys.executable, tls_peer.__file__,
                             "serve", os.path.join(folder, "good.pem"), os.path.join(folder, "good.key")],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    atexit.register(untrust_authority, bench, ca_pem)
    try:
        port = int(peer.stdout.readline())
        for _ in range(3):
            _probe(bench, "trust", vb.z_path(ca_pem))
            if "result\tok" in _probe(bench, "connect", port, "localhost")[1].splitlines():
                return
        raise vb.BenchError("the test authority could not be put into the prefix's Root store")
    finally:
        peer.kill()
        peer.wait(10)
        peer.stdout.close()


def trusted_certs(bench):
    """Makes tls_peer's certificates in the bench's folder and trusts their
    authority in the prefix for the run; the folder."""
    folder = os.path.join(bench.tmp, "certs")
    tls_peer.make_certs(folder)
    trust_authority(bench, os.path.join(folder, "ca.pem"))
    return folder


def untrust_authority(bench, ca_pem):
    """Takes it out again (safe to call twice)."""
    if os.path.isfile(ca_pem):
        _probe(bench, "untrust", vb.z_path(ca_pem))
