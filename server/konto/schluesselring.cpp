#include "konto/schluesselring.h"

#include <sodium.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "konto/krypto.h"

namespace quorvel::konto {

namespace {

void neuer_schluessel(std::string& geheim, std::string& oeffentlich) {
  geheim.assign(crypto_sign_SECRETKEYBYTES, '\0');
  oeffentlich.assign(crypto_sign_PUBLICKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(oeffentlich.data()),
                      reinterpret_cast<unsigned char*>(geheim.data()));
}

}  // namespace

Schluesselring Schluesselring::laden(const std::filesystem::path& datei) {
  krypto::starten();
  Schluesselring ring;
  ring.datei_ = datei;
  std::ifstream ein(datei, std::ios::binary);
  if (!ein) {
    if (std::filesystem::exists(datei)) throw std::runtime_error("[konto] signing key file unreadable");
    ring.oeffentlich_.emplace_back();
    neuer_schluessel(ring.geheim_, ring.oeffentlich_.front());
    ring.speichern();
    return ring;
  }
  std::stringstream inhalt;
  inhalt << ein.rdbuf();
  const auto j = nlohmann::json::parse(inhalt.str(), nullptr, false);
  auto geheim = j.is_object() && j.value("geheim", nlohmann::json()).is_string()
                    ? krypto::base64_aus(j["geheim"].get<std::string>())
                    : std::nullopt;
  if (!geheim || geheim->size() != crypto_sign_SECRETKEYBYTES)
    throw std::runtime_error("[konto] signing key file damaged");
  ring.geheim_ = *geheim;
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                               reinterpret_cast<const unsigned char*>(ring.geheim_.data()));
  ring.oeffentlich_.push_back(pk);
  for (const auto& alt : j.value("frueher", nlohmann::json::array())) {
    auto roh = alt.is_string() ? krypto::base64_aus(alt.get<std::string>()) : std::nullopt;
    if (roh && roh->size() == crypto_sign_PUBLICKEYBYTES) ring.oeffentlich_.push_back(*roh);
  }
  return ring;
}

void Schluesselring::rotieren() {
  std::string pk;
  neuer_schluessel(geheim_, pk);
  oeffentlich_.insert(oeffentlich_.begin(), pk);
  speichern();
}

void Schluesselring::speichern() const {
  nlohmann::json j;
  j["geheim"] = krypto::base64(geheim_);
  j["frueher"] = nlohmann::json::array();
  for (size_t i = 1; i < oeffentlich_.size(); ++i) j["frueher"].push_back(krypto::base64(oeffentlich_[i]));
  atomic_file::Options optionen;
  optionen.mode = 0600;
  if (auto fehler = atomic_file::replace(datei_, j.dump(), optionen))
    throw std::runtime_error("[konto] signing key not written: " + fehler.message());
}

std::string Schluesselring::signieren(std::string_view daten) const {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                       reinterpret_cast<const unsigned char*>(geheim_.data()));
  return sig;
}

bool Schluesselring::pruefen(std::string_view signatur, std::string_view daten) const {
  if (signatur.size() != crypto_sign_BYTES) return false;
  for (const auto& pk : oeffentlich_) {
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signatur.data()),
                                    reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                                    reinterpret_cast<const unsigned char*>(pk.data())) == 0)
      return true;
  }
  return false;
}

std::vector<std::string> Schluesselring::oeffentliche_b64() const {
  std::vector<std::string> liste;
  for (const auto& pk : oeffentlich_) liste.push_back(krypto::base64(pk));
  return liste;
}

}  // namespace quorvel::konto
