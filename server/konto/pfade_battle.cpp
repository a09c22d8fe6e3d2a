// The weekly battles: the own state, the search for opponents, and the
// challenge, the answer, the withdrawal and the give-up.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;
using speicher::Battle;

constexpr int64_t SUCHE_HOECHSTENS = 10;
constexpr size_t FERTIGE_HOECHSTENS = 10;

std::optional<int64_t> dauer_s(const std::string& dauer) {
  if (dauer == "24h") return 86400;
  if (dauer == "woche") return 7 * 86400;
  if (dauer == "monat") return 30 * 86400;
  return std::nullopt;
}

std::variant<Angemeldet, Antwort> teilnehmer(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  if (auto f = recht_fehlt(std::get<Angemeldet>(wer).konto)) return *f;
  return wer;
}

std::string handle_von(Kontext& k, const std::string& konto_id) {
  const auto p = k.db->profil(konto_id);
  return p ? p->handle : std::string();
}

// A running battle past its end is over.
Battle aktuell(Kontext& k, Battle b) {
  if (b.status == "laeuft" && b.ende_at <= k.jetzt()) {
    Battle fertig = b;
    fertig.status = "beendet";
    (void)k.db->battle_umstellen(fertig, "laeuft");
    return fertig;
  }
  return b;
}

std::optional<Battle> laufend(Kontext& k, const std::string& konto_id) {
  for (auto& b : k.db->battles(konto_id)) {
    if (b.status != "laeuft") continue;
    b = aktuell(k, b);
    if (b.status == "laeuft") return b;
  }
  return std::nullopt;
}

json als_json(Kontext& k, const Battle& b, const std::string& ich) {
  const std::string gegner = b.von == ich ? b.an : b.von;
  json j = {{"id", b.id}, {"gegner", handle_von(k, gegner)}, {"d", b.dauer}, {"status", b.status}};
  if (b.start_at > 0) {
    const int64_t bis = std::min(b.ende_at, k.jetzt() + 1);
    j["start"] = b.start_at;
    j["ende"] = b.ende_at;
    j["gegner_woerter"] = k.db->woerter_zwischen(gegner, b.start_at, bis);
    if (!b.aufgegeben_von.empty()) j["aufgegeben"] = b.aufgegeben_von == ich ? "ich" : "gegner";
  }
  return j;
}

Antwort zustand(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  if (auto d = drossel(k, "battle-fetch:" + ich, 30, 3600)) return *d;
  json l = nullptr, an = json::array(), aus = json::array(), v = json::array();
  for (auto b : k.db->battles(ich)) {
    b = aktuell(k, b);
    if (b.status == "laeuft") {
      l = als_json(k, b, ich);
    } else if (b.status == "offen") {
      (b.an == ich ? an : aus).push_back(als_json(k, b, ich));
    } else if (b.status == "beendet" && v.size() < FERTIGE_HOECHSTENS) {
      v.push_back(als_json(k, b, ich));
    }
  }
  return Antwort{200, {{"l", l}, {"an", an}, {"aus", aus}, {"v", v}}};
}

Antwort suche(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  if (auto d = drossel(k, "battle-suche:" + ich, 120, 3600)) return *d;
  const auto q = eingabe::text(a.body, "q", 64);
  if (!q || eingabe::getrimmt(*q).size() < 2) return fehler(400, "suche_zu_kurz");
  const std::string eigen = handle_von(k, ich);
  json treffer = json::array();
  for (const auto& h : k.db->handles_suchen(eingabe::getrimmt(*q), SUCHE_HOECHSTENS + 1)) {
    if (h != eigen && treffer.size() < static_cast<size_t>(SUCHE_HOECHSTENS)) treffer.push_back(h);
  }
  return Antwort{200, {{"t", treffer}}};
}

Antwort anfrage(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  if (auto d = drossel(k, "battle-aktion:" + ich, 60, 3600)) return *d;
  const auto name = eingabe::text(a.body, "an", 64);
  const auto dauer = eingabe::text(a.body, "d", 16);
  if (!name) return fehler(400, "bad_data");
  if (!dauer || !dauer_s(*dauer)) return fehler(400, "dauer_invalid");
  const auto ziel = k.db->profil_nach_handle(*name);
  if (!ziel || !ziel->battle_opt_in) return fehler(404, "nicht_gefunden");
  if (ziel->konto_id == ich) return fehler(400, "selbst_anfrage");
  if (laufend(k, ich) || laufend(k, ziel->konto_id)) return fehler(409, "schon_battle");
  Battle b{krypto::zufall_hex(16), ich, ziel->konto_id, *dauer, "offen", k.jetzt(), 0, 0, ""};
  k.db->battle_anlegen(b);
  return Antwort{200, {{"ok", true}, {"id", b.id}}};
}

// The open challenge `id` addressed to (`an_mich`) or sent by the caller.
std::optional<Battle> offene(Kontext& k, const Anfrage& a, const std::string& ich, bool an_mich) {
  const auto id = eingabe::text(a.body, "id", 64);
  if (!id) return std::nullopt;
  auto b = k.db->battle(*id);
  if (!b || b->status != "offen" || (an_mich ? b->an : b->von) != ich) return std::nullopt;
  return b;
}

Antwort antwort(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  if (auto d = drossel(k, "battle-aktion:" + ich, 60, 3600)) return *d;
  const auto ja = eingabe::wahr(a.body, "ja");
  if (!ja || !eingabe::text(a.body, "id", 64)) return fehler(400, "bad_data");
  auto b = offene(k, a, ich, true);
  if (!b) return fehler(404, "nicht_gefunden");
  if (!*ja) {
    Battle nein = *b;
    nein.status = "abgelehnt";
    if (!k.db->battle_umstellen(nein, "offen")) return fehler(404, "nicht_gefunden");
    return Antwort{200, {{"ok", true}}};
  }
  if (laufend(k, ich) || laufend(k, b->von)) return fehler(409, "schon_battle");
  Battle los = *b;
  los.status = "laeuft";
  los.start_at = k.jetzt();
  los.ende_at = k.jetzt() + *dauer_s(b->dauer);
  if (!k.db->battle_umstellen(los, "offen")) return fehler(404, "nicht_gefunden");
  // Every other open challenge of both is discarded.
  for (const auto& wer_ : {b->von, b->an}) {
    for (auto andere : k.db->battles(wer_)) {
      if (andere.status != "offen") continue;
      andere.status = "verworfen";
      (void)k.db->battle_umstellen(andere, "offen");
    }
  }
  return Antwort{200, {{"ok", true}, {"id", los.id}}};
}

Antwort zurueck(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  if (!eingabe::text(a.body, "id", 64)) return fehler(400, "bad_data");
  auto b = offene(k, a, ich, false);
  if (!b) return fehler(404, "nicht_gefunden");
  Battle weg = *b;
  weg.status = "zurueck";
  if (!k.db->battle_umstellen(weg, "offen")) return fehler(404, "nicht_gefunden");
  return Antwort{200, {{"ok", true}}};
}

Antwort aufgeben(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& ich = std::get<Angemeldet>(wer).konto.id;
  auto b = laufend(k, ich);
  if (!b) return fehler(409, "kein_battle");
  Battle ende = *b;
  ende.status = "beendet";
  ende.ende_at = k.jetzt();
  ende.aufgegeben_von = ich;
  if (!k.db->battle_umstellen(ende, "laeuft")) return fehler(409, "kein_battle");
  return Antwort{200, {{"ok", true}}};
}

}  // namespace

std::vector<Pfad> pfade_battle() {
  return {
      {"GET", "/battle", zustand},          {"GET", "/battle/suche", suche},
      {"POST", "/battle/anfrage", anfrage}, {"POST", "/battle/antwort", antwort},
      {"POST", "/battle/zurueck", zurueck}, {"POST", "/battle/aufgeben", aufgeben},
  };
}

}  // namespace quorvel::konto
