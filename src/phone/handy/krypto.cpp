#include "phone/handy/krypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "core/text/utf.h"

namespace quorvel::handy::krypto {
namespace {

const unsigned char* u(std::string_view b) { return reinterpret_cast<const unsigned char*>(b.data()); }
unsigned char* u(Bytes& b) { return reinterpret_cast<unsigned char*>(b.data()); }

struct PkeyFrei {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFrei>;
struct CtxFrei {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
  void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
  void operator()(EVP_MAC_CTX* p) const { EVP_MAC_CTX_free(p); }
  void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
  void operator()(EVP_MAC* p) const { EVP_MAC_free(p); }
};
template <class T>
using Zeiger = std::unique_ptr<T, CtxFrei>;

[[noreturn]] void fehler(const char* was) { throw std::runtime_error(std::string("[handy] OpenSSL: ") + was); }

void pruefe_32(std::string_view key) {
  if (key.size() != 32) throw std::invalid_argument("X25519-Schluessel muss 32 Byte lang sein");
}

Pkey privat(std::string_view roh) {
  pruefe_32(roh);
  Pkey p(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(roh), roh.size()));
  if (!p) fehler("X25519-Schluessel");
  return p;
}

}  // namespace

Bytes zufall(std::size_t n) {
  Bytes out(n, '\0');
  if (n > 0 && RAND_bytes(u(out), static_cast<int>(n)) != 1) {
    throw std::runtime_error("[handy] Zufallsquelle versagt");
  }
  return out;
}

Bytes x25519_oeffentlich(std::string_view priv) {
  Pkey p = privat(priv);
  Bytes out(32, '\0');
  std::size_t laenge = out.size();
  if (EVP_PKEY_get_raw_public_key(p.get(), u(out), &laenge) != 1 || laenge != 32) fehler("X25519 oeffentlich");
  return out;
}

Bytes x25519(std::string_view priv, std::string_view peer_pub) {
  pruefe_32(peer_pub);
  Pkey p = privat(priv);
  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peer_pub), peer_pub.size()));
  if (!peer) fehler("X25519-Gegenschluessel");
  Zeiger<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(p.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) fehler("X25519 init");
  // OpenSSL refuses the all-zero result of a small-order point here.
  if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
    throw std::invalid_argument("unbrauchbarer Geraeteschluessel");
  }
  Bytes out(32, '\0');
  std::size_t laenge = out.size();
  if (EVP_PKEY_derive(ctx.get(), u(out), &laenge) != 1 || laenge != 32) {
    throw std::invalid_argument("unbrauchbarer Geraeteschluessel");
  }
  if (out == Bytes(32, '\0')) throw std::invalid_argument("unbrauchbarer Geraeteschluessel");
  return out;
}

Bytes hkdf_sha256(std::string_view ikm, std::string_view salt, std::string_view info, std::size_t laenge) {
  Zeiger<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) fehler("HKDF");
  Zeiger<EVP_KDF_CTX> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) fehler("HKDF ctx");
  char digest[] = "SHA256";
  // OpenSSL treats a missing salt as the RFC's zero-filled default.
  OSSL_PARAM params[5];
  int i = 0;
  params[i++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size());
  if (!salt.empty()) {
    params[i++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size());
  }
  params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  params[i] = OSSL_PARAM_construct_end();
  Bytes out(laenge, '\0');
  if (EVP_KDF_derive(ctx.get(), u(out), out.size(), params) != 1) fehler("HKDF derive");
  return out;
}

Bytes hmac_sha256(std::string_view key, std::string_view daten) {
  Zeiger<EVP_MAC> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) fehler("HMAC");
  Zeiger<EVP_MAC_CTX> ctx(EVP_MAC_CTX_new(mac.get()));
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  // An empty key still needs a valid pointer.
  static const unsigned char leer = 0;
  const unsigned char* k = key.empty() ? &leer : u(key);
  if (!ctx || EVP_MAC_init(ctx.get(), k, key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), u(daten), daten.size()) != 1) {
    fehler("HMAC init");
  }
  Bytes out(32, '\0');
  std::size_t laenge = 0;
  if (EVP_MAC_final(ctx.get(), u(out), &laenge, out.size()) != 1 || laenge != 32) fehler("HMAC final");
  return out;
}

Bytes sha256(std::string_view daten) {
  Bytes out(32, '\0');
  unsigned int laenge = 0;
  if (EVP_Digest(daten.data(), daten.size(), u(out), &laenge, EVP_sha256(), nullptr) != 1) fehler("SHA-256");
  return out;
}

Bytes gcm_versiegeln(std::string_view key, std::string_view nonce, std::string_view aad, std::string_view klartext) {
  Zeiger<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1) {
    fehler("GCM init");
  }
  int n = 0;
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &n, u(aad), static_cast<int>(aad.size())) != 1) {
    fehler("GCM aad");
  }
  Bytes out(klartext.size() + 16, '\0');
  int geschrieben = 0;
  if (!klartext.empty() &&
      EVP_EncryptUpdate(ctx.get(), u(out), &geschrieben, u(klartext), static_cast<int>(klartext.size())) != 1) {
    fehler("GCM update");
  }
  if (EVP_EncryptFinal_ex(ctx.get(), u(out) + geschrieben, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, u(out) + klartext.size()) != 1) {
    fehler("GCM final");
  }
  return out;
}

std::optional<Bytes> gcm_oeffnen(std::string_view key, std::string_view nonce, std::string_view aad,
                                 std::string_view versiegelt) {
  if (versiegelt.size() < 16) return std::nullopt;
  const std::size_t text_laenge = versiegelt.size() - 16;
  Zeiger<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1) {
    fehler("GCM init");
  }
  int n = 0;
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &n, u(aad), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  Bytes out(text_laenge, '\0');
  int geschrieben = 0;
  if (text_laenge > 0 &&
      EVP_DecryptUpdate(ctx.get(), u(out), &geschrieben, u(versiegelt), static_cast<int>(text_laenge)) != 1) {
    return std::nullopt;
  }
  Bytes tag(versiegelt.substr(text_laenge));
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, u(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), u(out) + geschrieben, &n) != 1) {
    return std::nullopt;
  }
  return out;
}

bool ist_utf8(std::string_view text) {
  return text::is_valid_utf8(text);
}

}  // namespace quorvel::handy::krypto
