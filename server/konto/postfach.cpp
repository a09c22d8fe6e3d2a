#include "konto/postfach.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/hpke.h"
#include "core/sha256.h"
#include "konto/krypto.h"

namespace quorvel::konto {

namespace {

constexpr std::size_t MAX_KOPF = 512;

std::string schluessel_id(const std::string& oeffentlich) { return sha256::hex(oeffentlich).substr(0, 8); }

}  // namespace

Postfach Postfach::laden(const std::filesystem::path& datei) {
  Postfach p;
  p.datei_ = datei;
  std::ifstream ein(datei, std::ios::binary);
  if (!ein) {
    if (std::filesystem::exists(datei)) throw std::runtime_error("[konto] mailbox key file unreadable");
    p.privat_ = hpke::erzeuge_schluesselpaar().privat;
    p.speichern();
    return p;
  }
  std::stringstream inhalt;
  inhalt << ein.rdbuf();
  const auto j = nlohmann::json::parse(inhalt.str(), nullptr, false);
  auto roh = [&](const char* name) -> std::optional<std::string> {
    if (!j.is_object() || !j.contains(name) || !j[name].is_string()) return std::nullopt;
    return krypto::base64_aus(j[name].get<std::string>());
  };
  const auto privat = roh("privat");
  if (!privat || privat->size() != hpke::SCHLUESSEL || !j.value("epoch", nlohmann::json()).is_number_integer())
    throw std::runtime_error("[konto] mailbox key file damaged");
  p.privat_ = *privat;
  p.epoch_ = j["epoch"].get<int64_t>();
  if (const auto vorher = roh("vorher"); vorher && vorher->size() == hpke::SCHLUESSEL) p.vorher_ = *vorher;
  return p;
}

void Postfach::rotieren() {
  vorher_ = privat_;
  privat_ = hpke::erzeuge_schluesselpaar().privat;
  ++epoch_;
  speichern();
}

std::string Postfach::oeffentlich() const { return hpke::oeffentlich_zu(privat_); }

void Postfach::speichern() const {
  nlohmann::json j{{"epoch", epoch_}, {"privat", krypto::base64(privat_)}, {"vorher", krypto::base64(vorher_)}};
  atomic_file::Options optionen;
  optionen.mode = 0600;
  if (auto fehler = atomic_file::replace(datei_, j.dump(), optionen))
    throw std::runtime_error("[konto] mailbox key not written: " + fehler.message());
}

std::optional<std::string> Postfach::oeffnen(std::string_view umschlag, const std::string& konto,
                                             const std::string& meldung) const {
  if (umschlag.size() < 2 || umschlag.size() > UMSCHLAG_MAX) return std::nullopt;
  const std::size_t h = (static_cast<unsigned char>(umschlag[0]) << 8) | static_cast<unsigned char>(umschlag[1]);
  if (h > MAX_KOPF || umschlag.size() < 2 + h) return std::nullopt;
  const auto kopf = nlohmann::json::parse(umschlag.substr(2, h), nullptr, false);
  if (!kopf.is_object() || kopf.value("v", nlohmann::json()) != 1 || !kopf.value("k", nlohmann::json()).is_string())
    return std::nullopt;
  const std::string id = kopf["k"].get<std::string>();
  std::string schluessel;
  if (id == schluessel_id(hpke::oeffentlich_zu(privat_))) {
    schluessel = privat_;
  } else if (!vorher_.empty() && id == schluessel_id(hpke::oeffentlich_zu(vorher_))) {
    schluessel = vorher_;
  } else {
    return std::nullopt;
  }
  const std::string info = std::string(POSTFACH_ZWECK) + "|u=" + konto + "|m=" + meldung;
  const auto gefuellt = hpke::oeffne(schluessel, std::string(umschlag.substr(2 + h)), info, "", 32);
  if (!gefuellt || gefuellt->size() < 4) return std::nullopt;
  const std::size_t l = (static_cast<std::size_t>(static_cast<unsigned char>((*gefuellt)[0])) << 24) |
                        (static_cast<std::size_t>(static_cast<unsigned char>((*gefuellt)[1])) << 16) |
                        (static_cast<std::size_t>(static_cast<unsigned char>((*gefuellt)[2])) << 8) |
                        static_cast<std::size_t>(static_cast<unsigned char>((*gefuellt)[3]));
  if (l > gefuellt->size() - 4) return std::nullopt;
  return gefuellt->substr(4, l);
}

}  // namespace quorvel::konto
