"""Private instances of Debian's postfix and dovecot for the mail suites.

Each instance lives in a folder of its own (configuration, queue, state, logs),
listens on a free high port of 127.0.0.1 only, and is started and ended by the
suite through its process id; nothing is installed or left running as a system
service. Postfix delivers every mail for the domain to one maildir; dovecot
serves that maildir over POP3 to one user from a passwd file.
"""

import atexit
import os
import pwd
import grp
import shutil
import signal
import socket
import subprocess
import time

import vesk_bench as vb

DOMAIN = "example.test"
USER = "bob"
PASSWORD = "s3cret-pop"


def _owner():
    # The mail store belongs to an unprivileged account that both servers know.
    user = pwd.getpwnam("nobody")
    return user.pw_uid, grp.getgrnam("nogroup").gr_gid


def _wait_port(port, timeout, what, pid=None, log=None):
    def up():
        if pid is not None and not vb._pid_alive(pid):
            raise vb.BenchError("%s ended at start; see %s" % (what, log))
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(5)
                return bool(s.recv(1))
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


class Postfix:
    """postfix on 127.0.0.1:<port>, delivering mail for DOMAIN to the maildir."""

    def __init__(self, root, maildir):
        self.root = os.path.join(root, "postfix")
        self.conf = os.path.join(self.root, "etc")
        self.queue = os.path.join(self.root, "queue")
        self.data = os.path.join(self.root, "data")
        self.log = os.path.join(self.root, "postfix.log")
        self.maildir = maildir
        self.port = vb.free_port()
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
        with open(os.path.join(self.conf, "main.cf"), "w") as f:
            for k, v in main.items():
                f.write("%s = %s\n" % (k, v))
        services = [
            "127.0.0.1:%d inet n - n - - smtpd" % self.port,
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
        return self

    def stop(self):
        _stop(self.pid)
        if getattr(self, "proc", None):
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        self.pid = None


class Dovecot:
    """dovecot, POP3 only, on 127.0.0.1:<port> for USER/PASSWORD."""

    def __init__(self, root, maildir, log_usecs=False):
        self.root = os.path.join(root, "dovecot")
        self.run = os.path.join(self.root, "run")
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
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = 1
first_valid_gid = 1
mail_location = maildir:{maildir}
pop3_uidl_format = %08Xu%08Xv
login_trusted_networks = 127.0.0.0/8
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
    port = 0
  }}
}}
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
           port=self.port)
        if log_usecs:
            # Login and logout to the microsecond: the benchmark's clock.
            conf = 'log_timestamp = "%Y-%m-%d %H:%M:%S.%{usecs} "\n' + conf
        self.conf = os.path.join(self.root, "dovecot.conf")
        with open(self.conf, "w") as f:
            f.write(conf)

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
