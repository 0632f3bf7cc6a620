// crypto-probe: the program's CNG wrappers (platform/crypto.h, ecdh.h,
// aead.h, hkdf.h) against the published vectors of tests/unit/crypto_vectors.h,
// for the Wine suite tests/e2e/test_crypto.py; also what this CNG offers
// beyond what the program uses (printed for the record, not required).
//
// Prints "name<TAB>ok|FAILED|unsupported" lines. Exit status: 0 every vector
// passed, 1 one failed. `crypto-probe wrap MODULUS SECRET` prints the secret
// wrapped for that RSA modulus (hexadecimal in and out); `crypto-probe bench`
// prints the medians that bench/bench_chat_sealed.py compares an exchange with.
#include <winsock2.h>

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/aead.h"
#include "platform/crypto.h"
#include "platform/ecdh.h"
#include "platform/hkdf.h"
#include "platform/keywrap.h"
#include "tests/unit/crypto_vectors.h"

using vectors::hex;

namespace {

int failures = 0;

void report(const std::string& name, bool ok) {
  printf("%s\t%s\n", name.c_str(), ok ? "ok" : "FAILED");
  if (!ok) ++failures;
}

bool same(const uint8_t* p, const char* expected) {
  auto want = hex(expected);
  return memcmp(p, want.data(), want.size()) == 0;
}

void check_hkdf() {
  for (const auto& v : vectors::hkdf()) {
    uint8_t prk[HMAC_SHA256_BYTES];
    std::vector<uint8_t> okm(strlen(v.okm) / 2);
    bool ok = hkdf_extract(v.salt.data(), v.salt.size(), v.ikm.data(), v.ikm.size(), prk) && same(prk, v.prk) &&
              hkdf_expand(prk, v.info.data(), v.info.size(), okm.data(), okm.size()) && same(okm.data(), v.okm);
    report(std::string("hkdf ") + v.name, ok);
  }
}

void check_gcm() {
  for (const auto& v : vectors::gcm()) {
    auto key = hex(v.key), nonce = hex(v.nonce), aad = hex(v.aad), plain = hex(v.plain);
    std::vector<uint8_t> sealed(plain.size()), back(plain.size());
    uint8_t tag[AEAD_TAG_BYTES];
    AeadKey* k = aead_new(key.data());
    bool ok = k && aead_seal(k, nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(), sealed.data(), tag) &&
              same(sealed.data(), v.sealed) && same(tag, v.tag) &&
              aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag, back.data()) &&
              back == plain;
    tag[0] ^= 1;
    bool refused =
        k && !aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag, back.data());
    aead_free(k);
    report(std::string("aes-gcm ") + v.name, ok);
    report(std::string("aes-gcm refuses a changed tag, ") + v.name, refused);
  }
}

void check_pbkdf2() {
  for (const auto& v : vectors::pbkdf2()) {
    std::vector<uint8_t> out(strlen(v.out) / 2);
    report(std::string("pbkdf2 ") + v.name, pbkdf2_sha256(v.password, strlen(v.password), v.salt, strlen(v.salt),
                                                          v.iterations, out.data(), out.size()) &&
                                                same(out.data(), v.out));
  }
}

// ECDH is not what the program uses (this Wine's CNG agrees no secrets), so
// its lines are printed for the record only.
void note_ecdh() {
  const auto v = vectors::ecdh();
  auto own = hex(v.own), priv = hex(v.private_key), peer = hex(v.peer);
  uint8_t secret[ECDH_SECRET_BYTES];
  EcdhKey* key = ecdh_import(priv.data(), own.data());
  const bool ok = key && ecdh_derive(key, peer.data(), secret) && same(secret, v.secret);
  printf("extra: ecdh p256 NIST vector (raw secret)\t%s\n", ok ? "ok" : "unsupported");
  ecdh_free(key);
}

void check_keywrap() {
  uint8_t modulus[KEYWRAP_MODULUS_BYTES], secret[32], wrapped[KEYWRAP_WRAPPED_BYTES], back[32];
  KeywrapKey* key = keywrap_generate(modulus);
  bool ok = key && crypto_random(secret, sizeof secret) && keywrap_wrap(modulus, secret, sizeof secret, wrapped) &&
            keywrap_unwrap(key, wrapped, back, sizeof back) && memcmp(secret, back, sizeof back) == 0;
  report("rsa-oaep key transport round trip", ok);
  wrapped[7] ^= 1;
  report("rsa-oaep refuses an altered secret", key && !keywrap_unwrap(key, wrapped, back, sizeof back));
  keywrap_free(key);
}

// Wraps a secret for a modulus given in hexadecimal (for a peer to unwrap).
int wrap_for(const char* modulus_hex, const char* secret_hex) {
  auto modulus = hex(modulus_hex), secret = hex(secret_hex);
  uint8_t wrapped[KEYWRAP_WRAPPED_BYTES];
  if (modulus.size() != KEYWRAP_MODULUS_BYTES || !keywrap_wrap(modulus.data(), secret.data(), secret.size(), wrapped))
    return 1;
  for (uint8_t b : wrapped) printf("%02x", b);
  printf("\n");
  return 0;
}

// What else this CNG has: a hashed KDF on an agreed secret, and Curve25519.
void note_extras() {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_KEY_HANDLE a = nullptr, b = nullptr;
  BCRYPT_SECRET_HANDLE s = nullptr;
  bool hashed = false;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDH_P256_ALGORITHM, nullptr, 0) == 0 &&
      BCryptGenerateKeyPair(alg, &a, 256, 0) == 0 && BCryptFinalizeKeyPair(a, 0) == 0 &&
      BCryptGenerateKeyPair(alg, &b, 256, 0) == 0 && BCryptFinalizeKeyPair(b, 0) == 0 &&
      BCryptSecretAgreement(a, b, &s, 0) == 0) {
    UCHAR out[32];
    ULONG got = 0;
    hashed = BCryptDeriveKey(s, BCRYPT_KDF_HASH, nullptr, out, sizeof out, &got, 0) == 0 && got > 0;
  }
  if (s) BCryptDestroySecret(s);
  if (a) BCryptDestroyKey(a);
  if (b) BCryptDestroyKey(b);
  if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  printf("extra: BCryptDeriveKey KDF_HASH\t%s\n", hashed ? "ok" : "unsupported");

  // Names of newer CNG that this compiler's headers lack.
  bool x25519 = false;
  alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, L"ECDH", nullptr, 0) == 0) {
    const wchar_t curve[] = L"curve25519";
    x25519 = BCryptSetProperty(alg, L"ECCCurveName", reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(curve)),
                               sizeof curve, 0) == 0;
    BCryptCloseAlgorithmProvider(alg, 0);
  }
  printf("extra: ECDH curve25519\t%s\n", x25519 ? "ok" : "unsupported");
}

double now_ms() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One byte there and back between two loopback sockets of this process.
double round_trip_ms() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(l, 1);
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  SOCKET s = accept(l, nullptr, nullptr);
  BOOL on = TRUE;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on);
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on);
  std::vector<double> times;
  char b = 'x';
  for (int i = 0; i < 21; ++i) {
    const double t = now_ms();
    send(c, &b, 1, 0);
    recv(s, &b, 1, 0);
    send(s, &b, 1, 0);
    recv(c, &b, 1, 0);
    times.push_back(now_ms() - t);
  }
  closesocket(c);
  closesocket(s);
  closesocket(l);
  return median(times);
}

// AES-256-GCM sealing of 64 MiB in records of 16 KiB (a sealed file call's
// size), in MB per second.
double gcm_seal_rate() {
  const uint8_t key_bytes[AEAD_KEY_BYTES] = {7};
  AeadKey* key = aead_new(key_bytes);
  if (!key) return 0;
  std::vector<uint8_t> text(16384, 0x5a), out(16384);
  uint8_t nonce[AEAD_NONCE_BYTES] = {}, tag[AEAD_TAG_BYTES], aad[2] = {0x40, 0};
  const int records = 4096;
  const double t = now_ms();
  for (int i = 0; i < records; ++i) {
    nonce[11] = static_cast<uint8_t>(i);
    nonce[10] = static_cast<uint8_t>(i >> 8);
    aead_seal(key, nonce, aad, sizeof aad, text.data(), text.size(), out.data(), tag);
  }
  const double ms = now_ms() - t;
  // Opening the last record the same number of times: the receiving side's work.
  std::vector<uint8_t> back(16384);
  const double t2 = now_ms();
  for (int i = 0; i < records; ++i) aead_open(key, nonce, aad, sizeof aad, out.data(), out.size(), tag, back.data());
  const double ms2 = now_ms() - t2;
  aead_free(key);
  printf("gcm_open_mb_s\t%.1f\n", records * 16384.0 / 1000.0 / (ms2 > 0 ? ms2 : 1));
  return records * 16384.0 / 1000.0 / (ms > 0 ? ms : 1);
}

// The callee's side of a sealed call without its wrap: the keys of both
// directions made from a secret (an extract and six expands) and ready.
double call_keys_ms() {
  std::vector<double> keys;
  const uint8_t secret[32] = {3}, salt[32] = {4};
  for (int i = 0; i < 20; ++i) {
    const double t = now_ms();
    uint8_t prk[HMAC_SHA256_BYTES], out[32];
    bool ok = hkdf_extract(salt, sizeof salt, secret, sizeof secret, prk);
    for (int k = 0; k < 6; ++k) ok = ok && hkdf_expand(prk, reinterpret_cast<const uint8_t*>("info"), 4, out, 32);
    AeadKey* a = aead_new(out);
    AeadKey* b = aead_new(prk);
    keys.push_back(now_ms() - t);
    aead_free(a);
    aead_free(b);
    if (!ok) return -1;
  }
  return median(keys);
}

// Medians of 20: the public-key work of one exchange, and a loopback round trip.
int bench() {
  std::vector<double> keygen, wrap, wrap_only;
  for (int i = 0; i < 20; ++i) {
    uint8_t modulus[KEYWRAP_MODULUS_BYTES], secret[32] = {1}, wrapped[KEYWRAP_WRAPPED_BYTES], back[32];
    double t = now_ms();
    KeywrapKey* key = keywrap_generate(modulus);
    keygen.push_back(now_ms() - t);
    t = now_ms();
    bool ok =
        key && keywrap_wrap(modulus, secret, sizeof secret, wrapped) && keywrap_unwrap(key, wrapped, back, sizeof back);
    wrap.push_back(now_ms() - t);
    // What the callee (the greeter) does: the public-key half alone.
    t = now_ms();
    ok = ok && keywrap_wrap(modulus, secret, sizeof secret, wrapped);
    wrap_only.push_back(now_ms() - t);
    keywrap_free(key);
    if (!ok) return 1;
  }
  printf(
      "rsa_keygen_ms\t%.3f\nrsa_wrap_unwrap_ms\t%.3f\nrsa_wrap_ms\t%.3f\ncall_keys_ms\t%.3f\nround_trip_ms\t%.3f\n"
      "gcm_seal_mb_s\t%.1f\n",
      median(keygen), median(wrap), median(wrap_only), call_keys_ms(), round_trip_ms(), gcm_seal_rate());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "bench") == 0) return bench();
  if (argc == 4 && strcmp(argv[1], "wrap") == 0) return wrap_for(argv[2], argv[3]);
  check_hkdf();
  check_gcm();
  check_pbkdf2();
  note_ecdh();
  check_keywrap();
  note_extras();
  fflush(stdout);
  return failures == 0 ? 0 : 1;
}
