#include "downloads/schluessel.h"

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"

namespace quorvel::downloads {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey aus_geheim(const std::string& geheim) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(geheim.data()), geheim.size()),
              EVP_PKEY_free);
}

std::string neues_geheim() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  EVP_PKEY* roh = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &roh) != 1)
    throw std::runtime_error("[downloads] release key not made");
  Pkey k(roh, EVP_PKEY_free);
  std::string geheim(32, '\0');
  std::size_t laenge = geheim.size();
  if (EVP_PKEY_get_raw_private_key(k.get(), reinterpret_cast<unsigned char*>(geheim.data()), &laenge) != 1 ||
      laenge != 32)
    throw std::runtime_error("[downloads] release key not made");
  return geheim;
}

}  // namespace

std::string base64(std::string_view roh) {
  return crypto_store::intern::base64(crypto_store::Bytes(roh.begin(), roh.end()));
}

Freigabeschluessel Freigabeschluessel::laden(const std::filesystem::path& datei) {
  Freigabeschluessel s;
  std::string inhalt;
  if (const auto ec = file_ops::read(datei, inhalt)) {
    std::error_code fehler;
    if (std::filesystem::exists(std::filesystem::symlink_status(datei, fehler)))
      throw std::runtime_error("[downloads] release key file unreadable");
    s.geheim_ = neues_geheim();
    if (const auto ordner = file_ops::create_directories(datei.parent_path()))
      throw std::runtime_error("[downloads] data folder not made: " + ordner.message());
    atomic_file::Options optionen;
    optionen.mode = 0600;
    const nlohmann::json j{{"ed25519_geheim", base64(s.geheim_)}};
    if (const auto schreib = atomic_file::replace(datei, j.dump(), optionen))
      throw std::runtime_error("[downloads] release key not written: " + schreib.message());
    return s;
  }
  const auto j = nlohmann::json::parse(inhalt, nullptr, false);
  const auto it = j.is_object() ? j.find("ed25519_geheim") : j.end();
  const auto roh = it != j.end() && it->is_string() ? crypto_store::intern::base64_aus(it->get<std::string>())
                                                     : std::nullopt;
  if (!roh || roh->size() != 32) throw std::runtime_error("[downloads] release key file damaged");
  s.geheim_.assign(roh->begin(), roh->end());
  return s;
}

std::string Freigabeschluessel::signieren(std::string_view daten) const {
  const Pkey k = aus_geheim(geheim_);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string sig(64, '\0');
  std::size_t laenge = sig.size();
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &laenge,
                     reinterpret_cast<const unsigned char*>(daten.data()), daten.size()) != 1)
    throw std::runtime_error("[downloads] signing failed");
  sig.resize(laenge);
  return sig;
}

std::string Freigabeschluessel::oeffentlich_b64() const {
  const Pkey k = aus_geheim(geheim_);
  std::string pk(32, '\0');
  std::size_t laenge = pk.size();
  if (!k || EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(pk.data()), &laenge) != 1)
    throw std::runtime_error("[downloads] release key damaged");
  return base64(pk);
}

}  // namespace quorvel::downloads
