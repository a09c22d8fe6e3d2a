#include "core/hpke.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace quorvel::hpke {
namespace {

constexpr std::size_t NH = 32;     // SHA-256 output
constexpr std::size_t NONCE = 12;

struct PkeyFrei {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFrei {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherFrei {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFrei>;

const unsigned char* u(const Bytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); }

Bytes i2osp(std::size_t wert, std::size_t laenge) {
  Bytes out(laenge, '\0');
  for (std::size_t i = 0; i < laenge; ++i) out[laenge - 1 - i] = static_cast<char>((wert >> (8 * i)) & 0xff);
  return out;
}

Bytes hmac(const Bytes& schluessel, const Bytes& daten) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (!HMAC(EVP_sha256(), schluessel.data(), static_cast<int>(schluessel.size()), u(daten), daten.size(), out, &laenge))
    throw HpkeFehler("HMAC fehlgeschlagen");
  return Bytes(reinterpret_cast<char*>(out), laenge);
}

Bytes extract(const Bytes& salt, const Bytes& ikm) { return hmac(salt.empty() ? Bytes(NH, '\0') : salt, ikm); }

Bytes expand(const Bytes& prk, const Bytes& info, std::size_t laenge) {
  Bytes out, t;
  for (unsigned char i = 1; out.size() < laenge; ++i) {
    t = hmac(prk, t + info + Bytes(1, static_cast<char>(i)));
    out += t;
  }
  return out.substr(0, laenge);
}

const Bytes KEM_SUITE = "KEM" + i2osp(0x0020, 2);

Bytes hpke_suite(std::size_t key_laenge) {
  if (key_laenge != 16 && key_laenge != 32) throw HpkeFehler("AEAD-Schluessellaenge unbrauchbar");
  return "HPKE" + i2osp(0x0020, 2) + i2osp(0x0001, 2) + i2osp(key_laenge == 16 ? 0x0001 : 0x0002, 2);
}

Bytes labeled_extract(const Bytes& suite, const Bytes& salt, const std::string& label, const Bytes& ikm) {
  return extract(salt, "HPKE-v1" + suite + label + ikm);
}
Bytes labeled_expand(const Bytes& suite, const Bytes& prk, const std::string& label, const Bytes& info,
                     std::size_t laenge) {
  return expand(prk, i2osp(laenge, 2) + "HPKE-v1" + suite + label + info, laenge);
}

Pkey privat_laden(const Bytes& roh) {
  if (roh.size() != SCHLUESSEL) throw HpkeFehler("privater Schluessel unbrauchbar");
  Pkey p(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(roh), roh.size()));
  if (!p) throw HpkeFehler("privater Schluessel unbrauchbar");
  return p;
}
Pkey oeffentlich_laden(const Bytes& roh) {
  if (roh.size() != SCHLUESSEL) throw HpkeFehler("oeffentlicher Schluessel unbrauchbar");
  Pkey p(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(roh), roh.size()));
  if (!p) throw HpkeFehler("oeffentlicher Schluessel unbrauchbar");
  return p;
}

Bytes roh_oeffentlich(EVP_PKEY* p) {
  Bytes out(SCHLUESSEL, '\0');
  std::size_t laenge = out.size();
  if (EVP_PKEY_get_raw_public_key(p, reinterpret_cast<unsigned char*>(out.data()), &laenge) != 1 ||
      laenge != SCHLUESSEL)
    throw HpkeFehler("Schluessel nicht lesbar");
  return out;
}

Bytes dh(const Bytes& privat, const Bytes& oeffentlich) {
  Pkey sk = privat_laden(privat);
  Pkey pk = oeffentlich_laden(oeffentlich);
  std::unique_ptr<EVP_PKEY_CTX, CtxFrei> ctx(EVP_PKEY_CTX_new(sk.get(), nullptr));
  Bytes out(SCHLUESSEL, '\0');
  std::size_t laenge = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), pk.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &laenge) != 1 || laenge != SCHLUESSEL)
    throw HpkeFehler("Schluesseltausch fehlgeschlagen");
  // An all-zero result means a small-order point: no secret at all.
  if (out == Bytes(SCHLUESSEL, '\0')) throw HpkeFehler("Schluesseltausch fehlgeschlagen");
  return out;
}

Bytes extract_and_expand(const Bytes& dh_wert, const Bytes& kem_kontext) {
  const Bytes prk = labeled_extract(KEM_SUITE, "", "eae_prk", dh_wert);
  return labeled_expand(KEM_SUITE, prk, "shared_secret", kem_kontext, NH);
}

const EVP_CIPHER* gcm(std::size_t key_laenge) { return key_laenge == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm(); }

}  // namespace

Schluesselpaar erzeuge_schluesselpaar() {
  Bytes privat(SCHLUESSEL, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(privat.data()), static_cast<int>(privat.size())) != 1)
    throw HpkeFehler("kein Zufall");
  return {privat, oeffentlich_zu(privat)};
}

Bytes oeffentlich_zu(const Bytes& privat) { return roh_oeffentlich(privat_laden(privat).get()); }

Plan schluesselplan(const Bytes& shared_secret, const Bytes& info, std::size_t aead_key_laenge) {
  const Bytes suite = hpke_suite(aead_key_laenge);
  const Bytes psk_id_hash = labeled_extract(suite, "", "psk_id_hash", "");
  const Bytes info_hash = labeled_extract(suite, "", "info_hash", info);
  const Bytes kontext = Bytes(1, '\0') + psk_id_hash + info_hash;
  const Bytes secret = labeled_extract(suite, shared_secret, "secret", "");
  return {labeled_expand(suite, secret, "key", kontext, aead_key_laenge),
          labeled_expand(suite, secret, "base_nonce", kontext, NONCE),
          labeled_expand(suite, secret, "exp", kontext, NH)};
}

Bytes encap_geheimnis(const Bytes& sk_e, const Bytes& pk_r) {
  const Bytes enc = oeffentlich_zu(sk_e);
  return extract_and_expand(dh(sk_e, pk_r), enc + pk_r);
}

Bytes decap_geheimnis(const Bytes& enc, const Bytes& sk_r) {
  return extract_and_expand(dh(sk_r, enc), enc + oeffentlich_zu(sk_r));
}

Bytes versiegle(const Bytes& pk_r, const Bytes& info, const Bytes& aad, const Bytes& klartext,
                std::size_t aead_key_laenge, const std::optional<Bytes>& sk_e) {
  (void)oeffentlich_laden(pk_r);
  const Bytes ephemer = sk_e ? *sk_e : erzeuge_schluesselpaar().privat;
  const Bytes enc = oeffentlich_zu(ephemer);
  const Plan plan = schluesselplan(encap_geheimnis(ephemer, pk_r), info, aead_key_laenge);
  std::unique_ptr<EVP_CIPHER_CTX, CipherFrei> c(EVP_CIPHER_CTX_new());
  Bytes ct(klartext.size(), '\0');
  Bytes tag(TAG, '\0');
  int laenge = 0, rest = 0;
  const bool ok =
      c && EVP_EncryptInit_ex(c.get(), gcm(aead_key_laenge), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE, nullptr) == 1 &&
      EVP_EncryptInit_ex(c.get(), nullptr, nullptr, u(plan.key), u(plan.base_nonce)) == 1 &&
      (aad.empty() || EVP_EncryptUpdate(c.get(), nullptr, &laenge, u(aad), static_cast<int>(aad.size())) == 1) &&
      EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(ct.data()), &laenge, u(klartext),
                        static_cast<int>(klartext.size())) == 1 &&
      EVP_EncryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(ct.data()) + laenge, &rest) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, TAG, tag.data()) == 1;
  if (!ok) throw HpkeFehler("Versiegeln fehlgeschlagen");
  return enc + ct + tag;
}

std::optional<Bytes> oeffne(const Bytes& sk_r, const Bytes& versiegelt, const Bytes& info, const Bytes& aad,
                            std::size_t aead_key_laenge) {
  if (versiegelt.size() < SCHLUESSEL + TAG) return std::nullopt;
  const Bytes enc = versiegelt.substr(0, SCHLUESSEL);
  const Bytes ct = versiegelt.substr(SCHLUESSEL, versiegelt.size() - SCHLUESSEL - TAG);
  Bytes tag = versiegelt.substr(versiegelt.size() - TAG);
  Plan plan;
  try {
    plan = schluesselplan(decap_geheimnis(enc, sk_r), info, aead_key_laenge);
  } catch (const HpkeFehler&) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherFrei> c(EVP_CIPHER_CTX_new());
  Bytes pt(ct.size(), '\0');
  int laenge = 0, rest = 0;
  const bool ok =
      c && EVP_DecryptInit_ex(c.get(), gcm(aead_key_laenge), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE, nullptr) == 1 &&
      EVP_DecryptInit_ex(c.get(), nullptr, nullptr, u(plan.key), u(plan.base_nonce)) == 1 &&
      (aad.empty() || EVP_DecryptUpdate(c.get(), nullptr, &laenge, u(aad), static_cast<int>(aad.size())) == 1) &&
      EVP_DecryptUpdate(c.get(), reinterpret_cast<unsigned char*>(pt.data()), &laenge, u(ct),
                        static_cast<int>(ct.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, TAG, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(pt.data()) + laenge, &rest) == 1;
  if (!ok) return std::nullopt;
  return pt;
}

}  // namespace quorvel::hpke
