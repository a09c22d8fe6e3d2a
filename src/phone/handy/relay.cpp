#include "phone/handy/relay.h"

#include <nlohmann/json.hpp>

#include "core/branding.h"
#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/umschlag.h"

namespace quorvel::handy::relay {
namespace {

using briefkasten::BriefkastenFehler;
using Json = nlohmann::ordered_json;

[[noreturn]] void status_fehler(const char* was, int status) {
  throw BriefkastenFehler(std::string("Relay: ") + was + " HTTP " + std::to_string(status));
}

// Ids go into an address only in the one form a note id has, so nothing the
// server or a caller sends can reach another path of the box.
const std::string& als_kennung(const std::string& id) {
  if (!umschlag::ist_uuid4(id)) throw BriefkastenFehler("Relay: unbrauchbare Notiz-Kennung");
  return id;
}

}  // namespace

std::string relay_url() { return std::string(branding::AUTH_BASE); }

AnfrageFn standard_anfrage() {
  return [](std::string_view methode, std::string_view url, const briefkasten::netz::Optionen& o) {
    return briefkasten::netz::anfrage(methode, url, o);
  };
}

Json neues_geheimnis() { return Json{{"lese", schluessel::b64u(krypto::zufall(32))}}; }

std::string hash_von(std::string_view daten) { return schluessel::b64u(krypto::sha256(schluessel::b64u(daten))); }

Basis::Basis(std::string url_, std::string pc_id_, std::string lese, AnfrageFn anfrage)
    : url([&] {
        while (!url_.empty() && url_.back() == '/') url_.pop_back();
        return url_;
      }()),
      pc_id(std::move(pc_id_)),
      lese_(std::move(lese)),
      anfrage_(std::move(anfrage)) {}

std::string Basis::box(std::string_view pfad) const { return url + "/v1/box/" + pc_id + "/" + std::string(pfad); }

std::map<std::string, std::string> Basis::kopf() const {
  return {{"Authorization", "Bearer " + lese_}, {"User-Agent", "Quorvel"}};
}

std::pair<int, std::string> Basis::senden(std::string_view methode, std::string_view pfad, const Json* obj,
                                          std::size_t max_bytes, const std::function<bool()>& abbrechen) {
  briefkasten::netz::Optionen o;
  o.header = kopf();
  if (obj) {
    o.daten = json_text::dump(*obj, {.ensure_ascii = true, .item_separator = ",", .key_separator = ":"});
    (*o.header)["Content-Type"] = "application/json";
  }
  o.max_bytes = max_bytes;
  o.timeout = ZEITGRENZE;
  o.abbrechen = abbrechen;
  auto antwort = anfrage_(methode, box(pfad), o);
  if (antwort.status == 401) throw briefkasten::AnmeldungAbgelaufen("Relay kennt diesen PC nicht mehr");
  return {antwort.status, std::move(antwort.koerper)};
}

void Basis::anlegen(const std::function<bool()>& abbrechen) {
  briefkasten::netz::Optionen o;
  o.header = kopf();
  o.daten = std::string();
  o.max_bytes = 4096;
  o.timeout = ZEITGRENZE;
  o.abbrechen = abbrechen;
  const int status = anfrage_("POST", box("anlegen"), o).status;
  if (status != 200 && status != 201) status_fehler("anlegen", status);
}

RelayBriefkasten::RelayBriefkasten(std::string url, std::string pc_id, const Json& geheim, AnfrageFn anfrage)
    : b_(std::move(url), std::move(pc_id),
         geheim.is_object() && geheim.contains("lese") && geheim["lese"].is_string() ? geheim["lese"].get<std::string>()
                                                                                    : std::string(),
         std::move(anfrage)) {}

void RelayBriefkasten::sicher() {
  if (angelegt_) return;
  b_.anlegen(abbrechen_);
  angelegt_ = true;
}

std::vector<Eintrag> RelayBriefkasten::liste_eingang() {
  sicher();
  const auto [status, body] = b_.senden("GET", "eingang", nullptr, briefkasten::netz::MAX_BYTES, abbrechen_);
  if (status != 200) status_fehler("Eingang", status);
  const auto unerwartet = [] { return BriefkastenFehler("Relay: unerwartete Antwort"); };
  if (!krypto::ist_utf8(body)) throw unerwartet();
  const Json j = json_text::parse_or_discarded(body);
  if (j.is_discarded() || !j.is_object() || !j.contains("eintraege") || !j["eintraege"].is_array()) throw unerwartet();
  std::vector<Eintrag> liste;
  for (const Json& e : j["eintraege"]) {
    if (!e.is_object() || !e.contains("id")) throw unerwartet();
    const Json& id = e["id"];
    const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
    liste.push_back(Eintrag{text + ".qvn", text, std::nullopt});
  }
  return liste;
}

std::string RelayBriefkasten::lade(const Eintrag& eintrag, std::size_t max_bytes) {
  auto [status, body] = b_.senden("GET", "eingang/" + als_kennung(eintrag.ref), nullptr, max_bytes, abbrechen_);
  if (status != 200) status_fehler("Laden", status);
  return std::move(body);
}

void RelayBriefkasten::loesche(const Eintrag& eintrag) {
  const int status = b_.senden("DELETE", "eingang/" + als_kennung(eintrag.ref), nullptr, briefkasten::netz::MAX_BYTES, abbrechen_).first;
  if (status != 200 && status != 404) status_fehler("Loeschen", status);
}

void RelayBriefkasten::lege_quittung(const std::string& notiz_id) {
  const int status = b_.senden("PUT", "quittung/" + als_kennung(notiz_id), nullptr, briefkasten::netz::MAX_BYTES, abbrechen_).first;
  if (status != 200) status_fehler("Quittung", status);
}

bool RelayBriefkasten::pruefe_ordner() {
  sicher();
  return true;
}

}  // namespace quorvel::handy::relay
