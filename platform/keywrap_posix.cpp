// RSA-OAEP key transport through OpenSSL's EVP interface.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "platform/crypto.h"
#include "platform/keywrap.h"

struct KeywrapKey {
  EVP_PKEY* pkey;
};

namespace {

EVP_PKEY* public_key(const uint8_t modulus[KEYWRAP_MODULUS_BYTES]) {
  EVP_PKEY* pkey = nullptr;
  BIGNUM* n = BN_bin2bn(modulus, KEYWRAP_MODULUS_BYTES, nullptr);
  BIGNUM* e = BN_new();
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  OSSL_PARAM* params = nullptr;
  bool ok = n && e && build && ctx && BN_set_word(e, 65537) == 1 && BN_num_bytes(n) == KEYWRAP_MODULUS_BYTES &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
            (params = OSSL_PARAM_BLD_to_param(build)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 &&
            EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  EVP_PKEY_CTX_free(ctx);
  BN_free(n);
  BN_free(e);
  if (ok) return pkey;
  EVP_PKEY_free(pkey);
  return nullptr;
}

bool oaep(EVP_PKEY_CTX* ctx) { return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1; }

}  // namespace

KeywrapKey* keywrap_generate(uint8_t modulus[KEYWRAP_MODULUS_BYTES]) {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(KEYWRAP_MODULUS_BYTES * 8));
  BIGNUM* n = nullptr;
  bool ok = pkey && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
            BN_bn2binpad(n, modulus, KEYWRAP_MODULUS_BYTES) == KEYWRAP_MODULUS_BYTES;
  BN_free(n);
  if (ok) return new KeywrapKey{pkey};
  EVP_PKEY_free(pkey);
  return nullptr;
}

void keywrap_free(KeywrapKey* key) {
  if (!key) return;
  EVP_PKEY_free(key->pkey);
  delete key;
}

bool keywrap_wrap(const uint8_t modulus[KEYWRAP_MODULUS_BYTES], const uint8_t* secret, size_t length,
                  uint8_t wrapped[KEYWRAP_WRAPPED_BYTES]) {
  if (length == 0 || length > KEYWRAP_SECRET_MAX) return false;
  EVP_PKEY* pkey = public_key(modulus);
  EVP_PKEY_CTX* ctx = pkey ? EVP_PKEY_CTX_new(pkey, nullptr) : nullptr;
  size_t size = KEYWRAP_WRAPPED_BYTES;
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 && oaep(ctx) &&
            EVP_PKEY_encrypt(ctx, wrapped, &size, secret, length) == 1 && size == KEYWRAP_WRAPPED_BYTES;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

bool keywrap_unwrap(KeywrapKey* key, const uint8_t wrapped[KEYWRAP_WRAPPED_BYTES], uint8_t* secret, size_t length) {
  if (!key || length == 0 || length > KEYWRAP_SECRET_MAX) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
  uint8_t out[KEYWRAP_WRAPPED_BYTES];
  size_t size = sizeof out;
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 && oaep(ctx) &&
            EVP_PKEY_decrypt(ctx, out, &size, wrapped, KEYWRAP_WRAPPED_BYTES) == 1 && size == length;
  EVP_PKEY_CTX_free(ctx);
  for (size_t i = 0; ok && i < length; ++i) secret[i] = out[i];
  crypto_wipe(out, sizeof out);
  return ok;
}
