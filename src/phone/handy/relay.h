#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/mailbox/base.h"
#include "phone/mailbox/netz.h"

// The PC's box at the relay (our account service), for phones that cannot
// reach the home network: the phone drops envelopes there, the PC empties the
// box like any cloud mailbox. The PC proves the box is its own with the box
// key `lese`, of which the relay keeps only a hash. Qt-free.
namespace quorvel::handy::relay {

using briefkasten::Eintrag;

// The default base address: the relay paths live in the account service.
std::string relay_url();
inline constexpr const char* STATE_DATEI = "relay.json";
inline constexpr const char* GEHEIM_DATEI = "relay.bin";
inline constexpr const char* ANBIETER = "relay";
inline constexpr double ZEITGRENZE = 8.0;

using AnfrageFn =
    std::function<briefkasten::netz::Antwort(std::string_view methode, std::string_view url,
                                             const briefkasten::netz::Optionen& optionen)>;
AnfrageFn standard_anfrage();

// {"lese": <43 Base64url characters of 32 random bytes>}
nlohmann::ordered_json neues_geheimnis();
// SHA-256 over the Base64url text of `daten`, as Base64url: what the relay
// and the phone compute alike.
std::string hash_von(std::string_view daten);
inline std::string token_hash(std::string_view token) { return hash_von(token); }
inline std::string einwurf_hash(std::string_view einwurf) { return hash_von(einwurf); }

// The client of one PC's box.
class Basis {
 public:
  Basis(std::string url, std::string pc_id, std::string lese, AnfrageFn anfrage = standard_anfrage());

  const std::string url;
  const std::string pc_id;

  std::string box(std::string_view pfad) const;
  // One request; 401 raises AnmeldungAbgelaufen. `obj` goes as compact
  // ASCII JSON with its content type.
  std::pair<int, std::string> senden(std::string_view methode, std::string_view pfad,
                                     const nlohmann::ordered_json* obj = nullptr,
                                     std::size_t max_bytes = briefkasten::netz::MAX_BYTES,
                                     const std::function<bool()>& abbrechen = {});
  // Creates or recognises the box; every status but 200 and 201 raises
  // BriefkastenFehler (a 401 here included: it is no expired access).
  void anlegen(const std::function<bool()>& abbrechen = {});

 private:
  std::map<std::string, std::string> kopf() const;

  std::string lese_;
  AnfrageFn anfrage_;
};

class RelayBriefkasten final : public briefkasten::Briefkasten {
 public:
  RelayBriefkasten(std::string url, std::string pc_id, const nlohmann::ordered_json& geheim,
                   AnfrageFn anfrage = standard_anfrage());

  std::string_view kennung() const override { return ANBIETER; }
  std::vector<Eintrag> liste_eingang() override;
  std::string lade(const Eintrag& eintrag, std::size_t max_bytes) override;
  void loesche(const Eintrag& eintrag) override;
  void lege_quittung(const std::string& notiz_id) override;
  bool pruefe_ordner() override;
  void setze_abbruch(std::function<bool()> abbrechen) override { abbrechen_ = std::move(abbrechen); }

 private:
  void sicher();

  Basis b_;
  std::function<bool()> abbrechen_;
  bool angelegt_ = false;
};

}  // namespace quorvel::handy::relay
