"""The platform's cryptography under Wine: crypto-probe.exe runs the
program's CNG and CryptoAPI wrappers (platform/crypto_win.cpp, aead_win.cpp,
keywrap_win.cpp, hkdf.cpp) against the published vectors, and wraps a secret
for an RSA key made here by Python's cryptography package, which unwraps it:
the Windows side speaks standard OAEP."""
import os
import secrets
import subprocess
import tempfile

import vesk_bench as vb
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa

PROBE_TIMEOUT = 120


class Crypto(vb.VeskCase):
    def probe(self, *args):
        exe = os.path.join(vb.stage_dir(), "crypto-probe.exe")
        with tempfile.TemporaryFile() as out:
            rc = subprocess.run(["wine", exe] + list(args), env=vb.wine_env(self.bench.display),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                timeout=PROBE_TIMEOUT).returncode
            out.seek(0)
            return rc, out.read().decode("latin-1").splitlines()

    def test_every_vector_passes_under_wine(self):
        rc, lines = self.probe()
        results = dict(line.split("\t", 1) for line in lines if "\t" in line)
        needed = {k: v for k, v in results.items() if not k.startswith("extra:")}
        self.assertGreaterEqual(len(needed), 11, lines)
        self.assertEqual([k for k, v in needed.items() if v != "ok"], [], lines)
        self.assertEqual(rc, 0, lines)
        print("\n".join(lines))

    def test_a_secret_wrapped_under_wine_unwraps_in_python(self):
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        modulus = key.public_key().public_numbers().n.to_bytes(256, "big").hex()
        secret = secrets.token_bytes(32)
        rc, lines = self.probe("wrap", modulus, secret.hex())
        self.assertEqual(rc, 0, lines)
        wrapped = bytes.fromhex(lines[-1].strip())
        oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
        self.assertEqual(key.decrypt(wrapped, oaep), secret)


if __name__ == "__main__":
    vb.main()
