// ECDH on P-256 through OpenSSL's EVP interface.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>

#include "platform/crypto.h"
#include "platform/ecdh.h"

// Makes P-256 key pairs and derives shared secrets through OpenSSL. Generated and imported keys
// both end up as an EVP_PKEY owned by an EcdhKey until ecdh_free. from_data builds keys from raw
// bytes, both for ecdh_import and for the temporary peer key in ecdh_derive. Points must be in the
// uncompressed form, starting with 0x04.
struct EcdhKey {
  EVP_PKEY* pkey;
};

namespace {

// Generation and import share this name, because a derivation needs both keys on the same curve.
char group_name[] = "prime256v1";

// A key from parameters: the public point, and the private scalar when given.
EVP_PKEY* from_data(const uint8_t* public_key, const uint8_t* private_key) {
  EVP_PKEY* pkey = nullptr;
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  // The builder keeps a reference to this number until OSSL_PARAM_BLD_to_param, so it may be freed
  // only after that.
  BIGNUM* scalar = private_key ? BN_bin2bn(private_key, ECDH_PRIVATE_BYTES, nullptr) : nullptr;
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  // A null `scalar` is accepted only when no private key was asked for; otherwise a failed
  // conversion would yield a public-only key.
  bool ok = build && ctx && (!private_key || scalar) &&
            OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, group_name, 0) == 1 &&
            OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, public_key, ECDH_PUBLIC_BYTES) == 1 &&
            (!scalar || OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, scalar) == 1);
  if (ok) params = OSSL_PARAM_BLD_to_param(build);
  ok = ok && params && EVP_PKEY_fromdata_init(ctx) == 1 &&
       EVP_PKEY_fromdata(ctx, &pkey, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1;
  // Success and failure share this clean-up, where null pointers are harmless. BN_clear_free also
  // erases the private scalar.
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_clear_free(scalar);
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  return pkey;
}

}  // namespace

EcdhKey* ecdh_generate(uint8_t public_key[ECDH_PUBLIC_BYTES]) {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", group_name);
  size_t size = 0;
  // The size and first byte are checked because callers rely on exactly 65 bytes in uncompressed
  // form.
  if (!pkey ||
      EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, public_key, ECDH_PUBLIC_BYTES, &size) != 1 ||
      size != ECDH_PUBLIC_BYTES || public_key[0] != 0x04) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  return new EcdhKey{pkey};
}

EcdhKey* ecdh_import(const uint8_t private_key[ECDH_PRIVATE_BYTES], const uint8_t public_key[ECDH_PUBLIC_BYTES]) {
  if (public_key[0] != 0x04) return nullptr;
  EVP_PKEY* pkey = from_data(public_key, private_key);
  return pkey ? new EcdhKey{pkey} : nullptr;
}

bool ecdh_derive(EcdhKey* key, const uint8_t peer_public[ECDH_PUBLIC_BYTES], uint8_t secret[ECDH_SECRET_BYTES]) {
  // Other encodings are turned away here, including the hybrid form, which is also 65 bytes long.
  if (!key || peer_public[0] != 0x04) return false;
  EVP_PKEY* peer = from_data(peer_public, nullptr);
  if (!peer) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
  // Goes in as the buffer's capacity and comes back as the length written.
  size_t size = ECDH_SECRET_BYTES;
  // The final 1 asks OpenSSL to validate the peer's point before it is used with the private key.
  bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer_ex(ctx, peer, 1) == 1 &&
            EVP_PKEY_derive(ctx, secret, &size) == 1 && size == ECDH_SECRET_BYTES;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  // A failed derivation may have left bytes behind, so the secret is erased.
  if (!ok) crypto_wipe(secret, ECDH_SECRET_BYTES);
  return ok;
}

void ecdh_free(EcdhKey* key) {
  if (!key) return;
  EVP_PKEY_free(key->pkey);
  delete key;
}
