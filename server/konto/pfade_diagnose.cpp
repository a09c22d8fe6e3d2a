// The voluntary diagnostic consent with its signed proof, and the error
// reports devices send under it. A report is an identifier with named
// numbers, never a text of the user; it is taken only while the account's
// consent is on and with a proof of the consent in force, and nothing of it
// is logged.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;

// The consent text's version the devices show; a choice for another one is
// refused.
constexpr const char* VERSION = "2026-10-03-v1";
constexpr const char* ZWECK = "diagnostic-proof";
constexpr int VERSUCHE = 8;
// One error report: the body, the identifier and its numbers.
constexpr std::size_t BERICHT_MAX_BYTES = 4096;
constexpr std::size_t KENNUNG_MAX = 100;
constexpr std::size_t STUECKE_MAX = 6;
constexpr std::size_t STUECK_MAX = 40;
constexpr std::size_t ZAHLEN_MAX = 24;
constexpr std::size_t VERSION_MAX = 32;
// Reports per account and hour; a device sends at most twelve in two minutes.
constexpr int64_t BERICHTE_PRO_STUNDE = 400;

std::string beweis(Kontext& k, const std::string& konto_id, const speicher::DiagnoseZustimmung& z) {
  return token_signieren(k.ring, {{"purpose", ZWECK},
                                  {"sub", konto_id},
                                  {"active", z.aktiv},
                                  {"version", VERSION},
                                  {"epoch", z.epoch},
                                  {"granted_at", z.granted_at}});
}

Antwort stand_antwort(Kontext& k, const std::string& konto_id, const speicher::DiagnoseZustimmung& z) {
  return Antwort{200,
                 {{"enabled", z.aktiv},
                  {"version", VERSION},
                  {"proof", beweis(k, konto_id, z)},
                  {"epoch", z.epoch},
                  {"granted_at", z.granted_at}}};
}

Antwort zustimmung_lesen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  return stand_antwort(k, konto.id, k.db->diagnose_zustimmung(konto.id));
}

Antwort zustimmung_setzen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  const auto enabled = a.body.find("enabled");
  const auto version = a.body.find("version");
  if (enabled == a.body.end() || !enabled->is_boolean() || version == a.body.end() || *version != VERSION)
    return fehler(400, "diagnostic_choice_invalid");
  const bool an = enabled->get<bool>();
  if (an)
    if (auto f = recht_fehlt(konto)) return *f;
  for (int versuch = 0; versuch < VERSUCHE; ++versuch) {
    const auto z = k.db->diagnose_zustimmung(konto.id);
    // A repeated choice records nothing new: the consent keeps its time.
    if (an == z.aktiv) return stand_antwort(k, konto.id, z);
    // A switch-off starts a new epoch, so no proof from before it counts.
    speicher::DiagnoseZustimmung neu{an, an ? z.epoch : z.epoch + 1, an ? k.jetzt() : 0, z.stand + 1};
    if (k.db->diagnose_zustimmung_setzen(konto.id, neu, z.stand)) {
      // A withdrawn consent takes back what was sent under it.
      if (!an) k.db->diagnose_berichte_entfernen(konto.id);
      return stand_antwort(k, konto.id, neu);
    }
  }
  return fehler(409, "diagnostic_consent_conflict");
}

bool trenner(char c) { return c == '.' || c == '_' || c == ':' || c == '-'; }

// The identifiers' form rule the devices apply before queueing.
bool kennung_ok(std::string k) {
  while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back()))) k.pop_back();
  k.erase(0, std::min(k.find_first_not_of(" \t\r\n\f\v"), k.size()));
  if (k.empty() || k.size() > KENNUNG_MAX || !std::isalnum(static_cast<unsigned char>(k.front()))) return false;
  bool buchstabe = false;
  for (char c : k) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && !trenner(c)) return false;
    buchstabe = buchstabe || std::isalpha(static_cast<unsigned char>(c));
  }
  if (!buchstabe) return false;
  std::size_t stuecke = 0;
  for (std::size_t i = 0; i < k.size();) {
    while (i < k.size() && trenner(k[i])) ++i;
    const std::size_t anfang = i;
    while (i < k.size() && !trenner(k[i])) ++i;
    if (i == anfang) break;
    if (i - anfang > STUECK_MAX) return false;
    ++stuecke;
  }
  return stuecke >= 1 && stuecke <= STUECKE_MAX;
}

bool zahlname_ok(const std::string& n) {
  return !n.empty() && n.size() <= 40 &&
         std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool freigabe_gilt(Kontext& k, const std::string& konto_id, const std::string& proof) {
  const auto z = k.db->diagnose_zustimmung(konto_id);
  if (!z.aktiv) return false;
  const auto p = token_payload(k.ring, proof);
  if (!p) return false;
  const auto gleich = [&](const char* name, const json& wert) {
    const auto it = p->find(name);
    return it != p->end() && *it == wert;
  };
  return gleich("purpose", ZWECK) && gleich("sub", konto_id) && gleich("version", VERSION) &&
         gleich("active", true) && gleich("epoch", json(z.epoch));
}

// The account of a request whose diagnostic proof is of the consent in force.
std::variant<Angemeldet, Antwort> mit_freigabe(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (std::holds_alternative<Antwort>(wer)) return wer;
  if (!freigabe_gilt(k, std::get<Angemeldet>(wer).konto.id, a.diagnose_proof))
    return Antwort{403, {{"error", "diagnostic_consent_required"}, {"code", "diagnostic_consent_required"}}};
  return wer;
}

Antwort telemetrie(Kontext& k, const Anfrage& a) {
  if (a.body.dump().size() > BERICHT_MAX_BYTES) return fehler(413, "too_much_data");
  auto wer = mit_freigabe(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& [konto, sitzung] = std::get<Angemeldet>(wer);
  if (auto d = drossel(k, "telemetrie:" + konto.id, BERICHTE_PRO_STUNDE, 3600)) return *d;
  const auto art = a.body.find("art");
  const auto text = a.body.find("fehlertext");
  const auto fassung = a.body.find("app_version");
  const auto zahlen = a.body.find("kennzahlen");
  bool gueltig = art != a.body.end() && *art == "fehler" && text != a.body.end() && text->is_string() &&
                 kennung_ok(text->get<std::string>()) && fassung != a.body.end() && fassung->is_string() &&
                 fassung->get_ref<const std::string&>().size() <= VERSION_MAX && zahlen != a.body.end() &&
                 zahlen->is_object() && zahlen->size() <= ZAHLEN_MAX;
  if (gueltig) {
    for (const auto& [name, wert] : zahlen->items()) {
      if (!zahlname_ok(name) || !wert.is_number() || (wert.is_number_float() && !std::isfinite(wert.get<double>())))
        gueltig = false;
    }
  }
  if (!gueltig) return fehler(400, "telemetry_invalid");
  const json satz{{"fehlertext", *text}, {"app_version", *fassung}, {"kennzahlen", *zahlen}};
  k.db->bericht_ablegen(sitzung.id, "fehler", satz.dump(), k.jetzt());
  return Antwort{200, {{"ok", true}}};
}

}  // namespace

bool diagnose_freigabe_gilt(Kontext& k, const std::string& konto_id, const std::string& proof) {
  return freigabe_gilt(k, konto_id, proof);
}

std::vector<Pfad> pfade_diagnose() {
  return {
      {"GET", "/diagnostic/consent", zustimmung_lesen},
      {"POST", "/diagnostic/consent", zustimmung_setzen},
      {"POST", "/telemetrie", telemetrie},
  };
}

}  // namespace quorvel::konto
