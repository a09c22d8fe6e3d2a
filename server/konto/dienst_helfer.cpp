#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"
#include "konto/passwort.h"
#include "konto/rechtstexte.h"
#include "konto/token.h"
#include "konto/totp.h"

namespace quorvel::konto {

Antwort fehler(int status, std::string code) { return Antwort{status, {{"code", code}, {"error", code}}}; }

Antwort gedrosselt(int64_t warten_s, std::string code) {
  Antwort a = fehler(429, std::move(code));
  a.body["retry_after"] = std::max<int64_t>(1, warten_s);
  return a;
}

std::optional<Tag> tag_aus_text(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  const Tag d{std::chrono::year{std::stoi(t.substr(0, 4))}, std::chrono::month{static_cast<unsigned>(std::stoi(t.substr(5, 2)))},
              std::chrono::day{static_cast<unsigned>(std::stoi(t.substr(8, 2)))}};
  if (!d.ok()) return std::nullopt;
  return d;
}

std::string text_von(const Tag& d) {
  char puffer[16];
  std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return puffer;
}

std::optional<Antwort> drossel(Kontext& k, const std::string& schluessel, int64_t max, int64_t fenster_s) {
  const int64_t jetzt = k.jetzt();
  const auto stand = k.db->zaehlen(schluessel, jetzt, fenster_s);
  if (stand.anzahl <= max) return std::nullopt;
  return gedrosselt(stand.fenster_start + fenster_s - jetzt, fenster_s > 300 ? "rate_limited_later" : "rate_limited_short");
}

std::variant<Angemeldet, Antwort> angemeldet(Kontext& k, const Anfrage& a) {
  if (a.bearer.empty()) return fehler(401, "not_logged_in");
  auto p = token_payload(k.ring, a.bearer);
  // Special tokens (pending sign-ins, proofs) carry a purpose and never
  // open a path; nor does an expired one.
  if (!p || p->contains("purpose") || p->value("typ", "") != "access" || !(*p)["exp"].is_number() ||
      (*p)["exp"].get<double>() < static_cast<double>(k.jetzt()) || !(*p)["sid"].is_string() ||
      !(*p)["sub"].is_string())
    return fehler(401, "session_invalid");
  auto paar = k.db->sitzung_mit_konto((*p)["sid"].get<std::string>());
  if (!paar || paar->first.beendet_at != 0) return fehler(401, "session_ended");
  auto& [sitzung, konto] = *paar;
  // A session moved to another account (a guest taken over) no longer
  // speaks for the subject its token names.
  if (konto.id != (*p)["sub"].get<std::string>()) return fehler(401, "session_ended");
  return Angemeldet{std::move(konto), std::move(sitzung)};
}

std::optional<Antwort> recht_fehlt(const speicher::Konto& konto) {
  if (konto.legal_terms_version == recht::TERMS_VERSION && konto.legal_privacy_version == recht::PRIVACY_VERSION)
    return std::nullopt;
  return fehler(403, "legal_acceptance_required");
}

Antwort token_antwort(Kontext& k, const speicher::Konto& konto, const std::string& sid, const std::string& refresh) {
  return token_antwort(k, konto, sid, refresh, wortstatistik(k, konto.id));
}

Antwort token_antwort(Kontext& k, const speicher::Konto& konto, const std::string& sid, const std::string& refresh,
                      nlohmann::json stats) {
  const int64_t jetzt = k.jetzt();
  nlohmann::json payload = {{"typ", "access"},           {"sub", konto.id},
                            {"sid", sid},                {"email", konto.email},
                            {"gast", konto.gast ? 1 : 0}, {"exp", jetzt + k.e.access_s},
                            {"issued_at", jetzt * 1000}};
  return Antwort{200,
                 {{"access", token_signieren(k.ring, payload)},
                  {"refresh", refresh},
                  {"email", konto.email},
                  {"expires_in", k.e.access_s},
                  {"stats", std::move(stats)}}};
}

namespace {

// Sign-ins of one account at once that another one overtook read again;
// each loser found one more session or another write of the account.
constexpr int SITZUNG_VERSUCHE = 32;

nlohmann::json geraet(const speicher::Sitzung& s) {
  return {{"id", s.id},
          {"device_name", s.device_name},
          {"app_version", s.app_version},
          {"kanal", s.kanal},
          {"created_at", s.erstellt_at},
          {"last_seen_at", s.zuletzt_at}};
}

}  // namespace

Antwort sitzung_eroeffnen(Kontext& k, const speicher::Konto& konto, const nlohmann::json& body) {
  auto fingerprint = eingabe::text(body, "fingerprint");
  auto name = eingabe::text(body, "device_name");
  auto version = eingabe::text(body, "app_version", 64);
  auto kanal = eingabe::text(body, "kanal", 64);
  auto ersetzen = eingabe::text(body, "replace", 128);
  if (!fingerprint || !name || !version || !kanal || !ersetzen) return fehler(400, "bad_data");
  const int64_t jetzt = k.jetzt();
  speicher::Sitzung s;
  s.id = krypto::zufall_token(18);
  s.konto_id = konto.id;
  s.fingerprint = *fingerprint;
  s.device_name = *name;
  s.app_version = *version;
  s.kanal = *kanal;
  s.erstellt_at = s.zuletzt_at = jetzt;
  const std::string refresh = krypto::zufall_token();
  // The count and the new session go into one write of the account row:
  // of sign-ins at once, one at a time finds the count it read still true.
  for (int versuch = 0; versuch < SITZUNG_VERSUCHE; ++versuch) {
    const auto stand = k.db->konto(konto.id);
    if (!stand) return fehler(401, "session_ended");
    auto aktive = k.db->aktive_sitzungen(konto.id);
    std::erase_if(aktive, [&](const speicher::Sitzung& alt) {
      // The same device signing in again takes the place of its old session.
      const bool weg = alt.id == *ersetzen || (!fingerprint->empty() && alt.fingerprint == *fingerprint);
      if (weg) k.db->sitzung_beenden(alt.id, jetzt);
      return weg;
    });
    if (static_cast<int>(aktive.size()) >= k.e.max_geraete) {
      Antwort a = fehler(409, "device_limit");
      a.body["devices"] = nlohmann::json::array();
      for (const auto& alt : aktive) a.body["devices"].push_back(geraet(alt));
      return a;
    }
    if (k.db->sitzung_anlegen(s, krypto::token_hash(refresh), stand->version)) {
      gast_lebt(k, konto);
      return token_antwort(k, konto, s.id, refresh);
    }
  }
  Antwort a = fehler(503, "internal");
  a.body["retry_after"] = 1;
  return a;
}

namespace {

constexpr int64_t PENDING_S = 300;

}  // namespace

Antwort zweiter_faktor_noetig(Kontext& k, const speicher::Konto& konto) {
  const nlohmann::json pending = {{"purpose", "2fa_pending"},
                                  {"sub", konto.id},
                                  {"jti", krypto::zufall_token(18)},
                                  {"exp", k.jetzt() + PENDING_S}};
  return Antwort{200, {{"needs_2fa", true}, {"pending", token_signieren(k.ring, pending)}}};
}

Antwort sitzung_nach_zweitem_faktor(Kontext& k, const speicher::Konto& konto, const nlohmann::json& pending,
                                    const nlohmann::json& body) {
  const auto jti = pending.find("jti");
  if (jti == pending.end() || !jti->is_string()) return fehler(401, "pending_invalid");
  // The counter store is where both backends count atomically: the first
  // use counts 1, every other one within the token's life more. Its window
  // outlasts the token, which expires PENDING_S after it was issued.
  const std::string schluessel = "2fa-pending:" + jti->get<std::string>();
  if (k.db->zaehlen(schluessel, k.jetzt(), PENDING_S).anzahl != 1) return fehler(401, "pending_invalid");
  Antwort antwort;
  try {
    antwort = sitzung_eroeffnen(k, konto, body);
  } catch (const speicher::SpeicherFehler&) {
    k.db->zaehler_loeschen(schluessel);
    throw;
  }
  if (antwort.status != 200) k.db->zaehler_loeschen(schluessel);
  return antwort;
}

void gast_lebt(Kontext& k, const speicher::Konto& konto) {
  if (!konto.gast) return;
  const int64_t faellig = k.jetzt() + (GAST_INAKTIV_TAGE + GAST_FRIST_TAGE) * 86400;
  // Once a day is enough; a refresh every few minutes need not write.
  const auto spaeter = [&](const speicher::Konto& stand) { return faellig - stand.loeschung_faellig_at >= 86400; };
  if (!spaeter(konto)) return;
  k.db->konto_aendern(konto.id, [&](speicher::Konto& neu) {
    if (!spaeter(neu)) return false;
    neu.loeschung_faellig_at = faellig;
    return true;
  });
}

bool zweiter_faktor_gilt(Kontext& k, speicher::Konto& konto, const std::string& code) {
  if (code.empty()) return false;
  // Checked against the account as stored, so two requests with one code
  // cannot both spend it.
  auto neu = k.db->konto_aendern(konto.id, [&](speicher::Konto& stand) {
    auto geheim = totp::base32_aus(stand.totp_geheim);
    if (!geheim) return false;
    if (auto schritt = totp::passender_schritt(*geheim, code, k.jetzt(), stand.totp_letzter_schritt)) {
      stand.totp_letzter_schritt = *schritt;
      return true;
    }
    auto reserve = nlohmann::json::parse(stand.totp_reserve.empty() ? "[]" : stand.totp_reserve, nullptr, false);
    if (!reserve.is_array()) return false;
    const std::string hash = krypto::token_hash(eingabe::normiert(code));
    for (auto it = reserve.begin(); it != reserve.end(); ++it) {
      if (it->is_string() && krypto::gleich(it->get<std::string>(), hash)) {
        reserve.erase(it);
        stand.totp_reserve = reserve.dump();
        return true;
      }
    }
    return false;
  });
  if (!neu) return false;
  konto = *neu;
  return true;
}

bool nachweis_gilt(Kontext& k, speicher::Konto& konto, const nlohmann::json& body) {
  auto passwort = eingabe::text(body, "passwort", passwort::MAX_BYTES);
  auto code = eingabe::text(body, "code", 64);
  if (!passwort || !code) return false;
  if (!konto.passwort_hash.empty() && !passwort::pruefen(konto.passwort_hash, *passwort)) return false;
  return !konto.totp_aktiv || zweiter_faktor_gilt(k, konto, eingabe::getrimmt(*code));
}

}  // namespace quorvel::konto
