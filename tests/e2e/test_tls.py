"""The TLS layer under Wine's Schannel: tls-probe.exe (the program's own
platform/tls_win.cpp) against Python's ssl server on loopback, with
certificates made by openssl. The test authority is put into the Root store
of the bench's private Wine prefix for the checks that need a trusted chain,
and taken out again at the end."""
import atexit
import os
import subprocess
import sys
import tempfile

import tls_peer
import vesk_bench as vb

PROBE_TIMEOUT = 120


class Tls(vb.VeskCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certs = os.path.join(cls.bench.tmp, "certs")
        tls_peer.make_certs(cls.certs)
        cls.servers = {}
        atexit.register(cls.end_servers)
        for name, cert, mode in (("good", "good", None), ("other", "other", None), ("expired", "expired", None),
                                 ("self", "self", None), ("old", "good", "--old"), ("stall", "good", "--stall")):
            cls.servers[name] = cls.start_server(cert, mode)
        atexit.register(cls.untrust)

    @classmethod
    def tearDownClass(cls):
        cls.untrust()
        cls.end_servers()
        super().tearDownClass()

    @classmethod
    def start_server(cls, cert, mode):
        args = [sys.executable, tls_peer.__file__, "serve", cls.cert_file(cert + ".pem"), cls.cert_file(cert + ".key")]
        proc = subprocess.Popen(args + ([mode] if mode else []), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        port = proc.stdout.readline().strip()
        if not port.isdigit():
            proc.kill()
            raise vb.BenchError("the TLS peer did not start")
        return proc, int(port)

    @classmethod
    def end_servers(cls):
        for proc, _ in cls.servers.values():
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)

    @classmethod
    def cert_file(cls, name):
        return os.path.join(cls.certs, name)

    @classmethod
    def probe(cls, *args):
        """Runs tls-probe.exe; (exit status, {key: value} of its output)."""
        exe = os.path.join(vb.stage_dir(), "tls-probe.exe")
        with tempfile.TemporaryFile() as out:
            rc = subprocess.run(["wine", exe] + [str(a) for a in args], env=vb.wine_env(cls.bench.display),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                timeout=PROBE_TIMEOUT).returncode
            out.seek(0)
            lines = out.read().decode("latin-1").splitlines()
        return rc, dict(line.split("\t", 1) for line in lines if "\t" in line), lines

    @classmethod
    def trust(cls):
        # A change of the prefix's Root store has been seen not to take once in a
        # while: put the authority in until a chain to it is accepted.
        for _ in range(3):
            rc, _, _ = cls.probe("trust", vb.z_path(cls.cert_file("ca.pem")))
            assert rc == 0, "could not put the test authority into the prefix's Root store"
            rc, got, _ = cls.probe("connect", cls.servers["good"][1], "localhost")
            if rc == 0 and got.get("result") == "ok":
                return
        raise AssertionError("a chain to the test authority was not accepted after it was put in")

    @classmethod
    def untrust(cls):
        if os.path.isfile(cls.cert_file("ca.pem")):
            cls.probe("untrust", vb.z_path(cls.cert_file("ca.pem")))

    def fingerprint(self, name):
        with open(self.cert_file(name + ".sha256")) as f:
            return f.read().strip()

    def connect(self, server, name, *extra):
        rc, got, lines = self.probe("connect", self.servers[server][1], name, *extra)
        self.assertEqual(rc, 0, lines)
        return got

    def test_sha256_of_cng_matches_the_published_vectors(self):
        for text, digest in (("abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
                             ("--million-a", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")):
            rc, _, lines = self.probe("sha256", text)
            self.assertEqual((rc, lines), (0, [digest]))

    def test_a_chain_is_trusted_only_through_the_systems_root_store(self):
        self.untrust()
        got = self.connect("good", "localhost")
        self.assertEqual(got["result"], "untrusted")
        self.assertEqual(got["why"], "The certificate of localhost is not trusted: it was issued by an unknown "
                         "authority. Its SHA-256 fingerprint is %s." % self.fingerprint("good"))
        self.trust()
        got = self.connect("good", "localhost")
        self.assertEqual(got["result"], "ok", got)
        self.assertEqual(got["why"], "")
        # This Wine's Schannel speaks TLS 1.2 at most; the suite is named whole.
        self.assertEqual(got["protocol"], "TLS 1.2")
        self.assertEqual(got["cipher"], "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384")
        self.assertEqual(got["fingerprint"], self.fingerprint("good"))

    def test_each_check_accepts_or_refuses_with_its_reason(self):
        self.trust()
        not_trusted = "The certificate of %s is not trusted: "
        cases = [
            ("other", "localhost", None, "name_mismatch", not_trusted % "localhost" + "it was made out for another name."),
            ("good", "other.example", None, "name_mismatch",
             not_trusted % "other.example" + "it was made out for another name."),
            ("expired", "localhost", None, "expired", not_trusted % "localhost" + "it has expired or is not valid yet."),
            ("self", "localhost", None, "untrusted",
             not_trusted % "localhost" + "it was issued by an unknown authority. Its SHA-256 fingerprint is %s."
             % self.fingerprint("self")),
            # A pin accepts its own certificate, whoever issued it and whatever it names ...
            ("self", "localhost", "self", "ok", ""),
            ("self", "mail.example.org", "self", "ok", ""),
            ("expired", "localhost", "expired", "ok", ""),
            # ... and nothing else, not even a certificate the system trusts.
            ("good", "localhost", "self", "pin_mismatch", "The certificate of localhost is not the pinned one. "
             "Its SHA-256 fingerprint is %s." % self.fingerprint("good")),
        ]
        for server, name, pin_of, result, why in cases:
            with self.subTest(server=server, name=name, pin=pin_of):
                extra = ("--pin", self.fingerprint(pin_of)) if pin_of else ()
                got = self.connect(server, name, *extra)
                self.assertEqual((got["result"], got["why"]), (result, why))
                self.assertEqual(got["fingerprint"], self.fingerprint(server))

    def test_a_server_of_only_old_versions_is_refused(self):
        got = self.connect("old", "localhost")
        self.assertEqual(got["result"], "too_old")
        self.assertEqual(got["why"], "localhost offers only an old version of TLS (older than TLS 1.2), which is "
                         "not safe.")

    def test_a_handshake_that_stalls_ends_at_its_time_limit(self):
        got = self.connect("stall", "localhost", "--timeout", 500)
        self.assertEqual((got["result"], got["why"]),
                         ("timed_out", "localhost did not answer in time on the secure connection."))

    def test_a_megabyte_crosses_in_many_records_both_ways(self):
        self.trust()
        got = self.connect("good", "localhost", "--echo", 1000000)
        self.assertEqual((got["result"], got.get("echo")), ("ok", "whole"))


if __name__ == "__main__":
    vb.main()
