// The signed-in account's own paths: profile, settings, devices, two-factor
// sign-in, deletion, export and the remote sign-out.
#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"
#include "konto/passwort.h"
#include "konto/totp.h"

namespace quorvel::konto {

namespace {

constexpr int RESERVE_CODES = 8;

nlohmann::json einstellungen(const speicher::Konto& konto) {
  auto j = nlohmann::json::parse(konto.einstellungen.empty() ? "{}" : konto.einstellungen, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

// Runs `weiter` for a signed-in caller; the refusal otherwise.
template <typename F>
Antwort mit_konto(Kontext& k, const Anfrage& a, F&& weiter) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  return weiter(std::get<Angemeldet>(wer));
}

Antwort me(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    const auto& konto = w.konto;
    const auto e = einstellungen(konto);
    Antwort antwort{200,
                    {{"sub", konto.id},
                     {"email", konto.gast ? "" : konto.email},
                     {"handle", ""},
                     {"gast", konto.gast},
                     {"totp_enabled", konto.totp_aktiv},
                     {"twofa_enabled", konto.totp_aktiv},
                     {"onboarded", konto.onboarded},
                     {"settings", e.value("settings", nlohmann::json::object())},
                     {"settings_updated_at", e.value("updated_at", 0)},
                     {"stats", wortstatistik(k, konto.id)}}};
    if (konto.gast)
      antwort.body["gast_aufbewahrung"] = {{"inaktiv_tage", GAST_INAKTIV_TAGE}, {"frist_tage", GAST_FRIST_TAGE}};
    return antwort;
  });
}

// Paths that change the account's data need the current legal acceptance.
template <typename F>
Antwort aendern(Kontext& k, const Anfrage& a, F&& aenderung) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    if (auto f = recht_fehlt(w.konto)) return *f;
    std::optional<Antwort> abgelehnt;
    const bool gespeichert = k.db->konto_aendern(w.konto.id, [&](speicher::Konto& konto) {
      abgelehnt = aenderung(konto);
      return !abgelehnt;
    }).has_value();
    if (abgelehnt) return *abgelehnt;
    if (!gespeichert) return fehler(401, "session_ended");
    return Antwort{200, {{"ok", true}}};
  });
}

Antwort settings(Kontext& k, const Anfrage& a) {
  return aendern(k, a, [&](speicher::Konto& konto) -> std::optional<Antwort> {
    if (!a.body.contains("settings") || !a.body["settings"].is_object() || !a.body.contains("updated_at") ||
        !a.body["updated_at"].is_number_integer())
      return fehler(400, "bad_data");
    konto.einstellungen = nlohmann::json{{"settings", a.body["settings"]}, {"updated_at", a.body["updated_at"]}}.dump();
    return std::nullopt;
  });
}

Antwort onboarded(Kontext& k, const Anfrage& a) {
  return aendern(k, a, [](speicher::Konto& konto) -> std::optional<Antwort> {
    konto.onboarded = true;
    return std::nullopt;
  });
}

Antwort avatar(Kontext& k, const Anfrage& a) {
  return aendern(k, a, [&](speicher::Konto& konto) -> std::optional<Antwort> {
    konto.avatar = a.body.dump();
    return std::nullopt;
  });
}

Antwort geraete(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    Antwort antwort{200, {{"devices", nlohmann::json::array()}, {"current", w.sitzung.id}}};
    for (const auto& s : k.db->aktive_sitzungen(w.konto.id))
      antwort.body["devices"].push_back({{"id", s.id},
                                         {"device_name", s.device_name},
                                         {"app_version", s.app_version},
                                         {"kanal", s.kanal},
                                         {"created_at", s.erstellt_at},
                                         {"last_seen_at", s.zuletzt_at}});
    return antwort;
  });
}

Antwort widerrufen_geraet(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    auto s = k.db->sitzung(a.pfad_teil);
    // Another account's session is as unknown as a missing one.
    if (!s || s->konto_id != w.konto.id || s->beendet_at != 0) return fehler(404, "not_found");
    k.db->sitzung_beenden(s->id, k.jetzt());
    return Antwort{200, {{"ok", true}}};
  });
}

Antwort zfa_anmelden(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    if (w.konto.gast) return fehler(403, "konto_noetig");
    auto neu = k.db->konto_aendern(w.konto.id, [](speicher::Konto& stand) {
      if (stand.totp_aktiv) return false;
      stand.totp_geheim = totp::base32(krypto::zufall_bytes(20));
      stand.totp_letzter_schritt = 0;
      return true;
    });
    if (!neu) return fehler(409, "2fa_already_enabled");
    const auto& konto = *neu;
    std::string etikett = "Quorvel:";
    for (unsigned char c : konto.email) {
      if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') etikett.push_back(static_cast<char>(c));
      else etikett += "%" + krypto::hex(std::string(1, static_cast<char>(c)), true);
    }
    return Antwort{200,
                   {{"secret", konto.totp_geheim},
                    {"otpauth_url", "otpauth://totp/" + etikett + "?secret=" + konto.totp_geheim + "&issuer=Quorvel"}}};
  });
}

Antwort zfa_bestaetigen(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    auto konto = w.konto;
    auto code = eingabe::text(a.body, "code", 64);
    if (!code) return fehler(400, "bad_data");
    if (konto.totp_aktiv) return fehler(409, "2fa_already_enabled");
    if (auto d = drossel(k, "2fa:" + konto.id, 10, 900)) return *d;
    auto geheim = totp::base32_aus(konto.totp_geheim);
    auto schritt = geheim && !konto.totp_geheim.empty()
                       ? totp::passender_schritt(*geheim, eingabe::getrimmt(*code), k.jetzt(), 0)
                       : std::nullopt;
    if (!schritt) return fehler(400, "code_invalid");
    nlohmann::json codes = nlohmann::json::array(), hashes = nlohmann::json::array();
    for (int i = 0; i < RESERVE_CODES; ++i) {
      const std::string c = eingabe::normiert(totp::base32(krypto::zufall_bytes(5)));
      codes.push_back(c);
      hashes.push_back(krypto::token_hash(c));
    }
    // The secret the code was checked against must still be the one stored.
    bool schon_an = false;
    const bool an = k.db->konto_aendern(konto.id, [&](speicher::Konto& stand) {
      schon_an = stand.totp_aktiv;
      if (schon_an || stand.totp_geheim != konto.totp_geheim) return false;
      stand.totp_aktiv = true;
      stand.totp_letzter_schritt = *schritt;
      stand.totp_reserve = hashes.dump();
      return true;
    }).has_value();
    if (!an) return schon_an ? fehler(409, "2fa_already_enabled") : fehler(400, "code_invalid");
    return Antwort{200, {{"enabled", true}, {"backup_codes", codes}}};
  });
}

Antwort zfa_aus(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    auto konto = w.konto;
    auto code = eingabe::text(a.body, "code", 64);
    if (!code) return fehler(400, "bad_data");
    if (!konto.totp_aktiv) return fehler(409, "2fa_not_enabled");
    if (auto d = drossel(k, "2fa:" + konto.id, 10, 900)) return *d;
    if (!zweiter_faktor_gilt(k, konto, eingabe::getrimmt(*code))) return fehler(400, "code_invalid");
    k.db->konto_aendern(konto.id, [](speicher::Konto& stand) {
      stand.totp_aktiv = false;
      stand.totp_geheim.clear();
      stand.totp_reserve = "[]";
      return true;
    });
    return Antwort{200, {{"disabled", true}}};
  });
}

// The password asked for again (and the code): export, take-back, and a
// deletion that sends one.
std::optional<Antwort> erneut_pruefen(Kontext& k, speicher::Konto& konto, const nlohmann::json& body) {
  if (!eingabe::text(body, "passwort", passwort::MAX_BYTES) || !eingabe::text(body, "code", 64))
    return fehler(400, "bad_data");
  if (auto d = drossel(k, "reauth:" + konto.id, 5, 900)) return d;
  if (!nachweis_gilt(k, konto, body)) return fehler(403, "reauth_failed");
  k.db->zaehler_loeschen("reauth:" + konto.id);
  return std::nullopt;
}

bool widerruf_senden(Kontext& k, const speicher::Konto& konto) {
  const std::string token = konto.id + "." + krypto::zufall_token();
  k.db->code_setzen(konto.id, "widerruf", krypto::token_hash(token), konto.loeschung_faellig_at);
  return k.post.senden(konto.email, "Quorvel: Konto-Löschung vorgemerkt",
                       "Dein Konto wird gelöscht. Zum Zurücknehmen / To take it back:\r\n" + token + "\r\n");
}

Antwort loeschen(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    auto konto = w.konto;
    // The account page deletes with the session alone (the grace period and
    // the mailed take-back guard it); a password or code sent along is
    // checked all the same.
    if (a.body.contains("passwort") || a.body.contains("code"))
      if (auto f = erneut_pruefen(k, konto, a.body)) return *f;
    const int64_t jetzt = k.jetzt();
    k.db->alle_sitzungen_beenden(konto.id, jetzt);
    if (k.e.loeschfrist_s <= 0 || konto.gast) {
      k.db->konto_entfernen(konto.id);
      log("[konto] account deleted");
      return Antwort{200, {{"ok", true}, {"mail_sent", false}}};
    }
    auto neu = k.db->konto_aendern(konto.id, [&](speicher::Konto& stand) {
      stand.loeschung_faellig_at = jetzt + k.e.loeschfrist_s;
      return true;
    });
    if (!neu) return fehler(401, "session_ended");
    konto = *neu;
    const bool mail = widerruf_senden(k, konto);
    log("[konto] account deletion scheduled");
    return Antwort{200,
                   {{"ok", true},
                    {"loeschung", {{"faellig_at", konto.loeschung_faellig_at},
                                   {"widerrufbar_bis", konto.loeschung_faellig_at}}},
                    {"mail_sent", mail}}};
  });
}

Antwort loeschung_zuruecknehmen(Kontext& k, const Anfrage& a) {
  auto token = eingabe::text(a.body, "token", 256);
  auto email = eingabe::text(a.body, "email", 512);
  const auto mail_erneut = eingabe::wahr(a.body, "mail_erneut");
  if (!token || !email || !mail_erneut || !eingabe::text(a.body, "passwort", passwort::MAX_BYTES) ||
      !eingabe::text(a.body, "code", 64))
    return fehler(400, "bad_data");
  std::optional<speicher::Konto> konto;
  if (!token->empty()) {
    const auto punkt = token->find('.');
    if (auto d = drossel(k, "widerruf-ip:" + a.ip, 20, 900)) return *d;
    konto = punkt == std::string::npos ? std::nullopt : k.db->konto(token->substr(0, punkt));
    if (!konto || !k.db->code_einloesen(konto->id, "widerruf", krypto::token_hash(*token), k.jetzt()))
      return fehler(400, "widerruf_fehlgeschlagen");
  } else {
    konto = k.db->konto_nach_email(eingabe::normiert(eingabe::getrimmt(*email)));
    if (*mail_erneut) {
      // The same answer whether or not a deletion is pending.
      if (konto && konto->loeschung_faellig_at > k.jetzt() && !drossel(k, "widerruf-mail:" + konto->id, 3, 3600))
        widerruf_senden(k, *konto);
      return Antwort{200, {{"ok", true}}};
    }
    // A guest has no password to prove anything with.
    if (!konto || konto->gast) {
      passwort::blindpruefung("");
      return fehler(403, "widerruf_fehlgeschlagen");
    }
    if (auto f = erneut_pruefen(k, *konto, a.body))
      return f->body["code"] == "reauth_failed" ? fehler(403, "widerruf_fehlgeschlagen") : *f;
  }
  const bool zurueck = k.db->konto_aendern(konto->id, [&](speicher::Konto& stand) {
    if (stand.loeschung_faellig_at == 0 || stand.loeschung_faellig_at <= k.jetzt()) return false;
    stand.loeschung_faellig_at = 0;
    return true;
  }).has_value();
  if (!zurueck) return fehler(409, "loeschung_nicht_widerrufbar");
  log("[konto] account deletion taken back");
  return Antwort{200, {{"ok", true}, {"widerrufen", true}}};
}

// The cloud sync's consent on record and every data set the service keeps,
// those of earlier consent generations included, as the devices uploaded
// them.
nlohmann::json sync_export(Kontext& k, const std::string& konto_id) {
  const auto z = k.db->sync_zustimmung(konto_id);
  nlohmann::json saetze = nlohmann::json::array();
  for (const auto& d : k.db->sync_daten_alle(konto_id))
    saetze.push_back(
        {{"generation", d.generation}, {"name", d.name}, {"updated_at", d.updated_at}, {"blob", d.blob}});
  return {{"consent",
           {{"granted", z.granted},
            {"recorded_at", z.recorded_at},
            {"generation", z.generation},
            {"choice_generation", z.choice_generation},
            {"choice_revision", z.choice_revision}}},
          {"data_sets", saetze}};
}

// The ranking's profile; null when the account never made one.
nlohmann::json profil_export(Kontext& k, const std::string& konto_id) {
  const auto p = k.db->profil(konto_id);
  if (!p) return nullptr;
  return {{"handle", p->handle},
          {"country", p->country},
          {"lb_opt_in", p->lb_opt_in},
          {"battle_opt_in", p->battle_opt_in}};
}

nlohmann::json diagnose_export(Kontext& k, const std::string& konto_id) {
  const auto z = k.db->diagnose_zustimmung(konto_id);
  return {{"active", z.aktiv}, {"granted_at", z.granted_at}};
}

Antwort exportieren(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    auto konto = w.konto;
    if (auto f = erneut_pruefen(k, konto, a.body)) return *f;
    nlohmann::json sitzungen = nlohmann::json::array();
    for (const auto& s : k.db->aktive_sitzungen(konto.id))
      sitzungen.push_back({{"id", s.id},
                           {"device_name", s.device_name},
                           {"app_version", s.app_version},
                           {"created_at", s.erstellt_at},
                           {"last_seen_at", s.zuletzt_at}});
    const auto avatar = nlohmann::json::parse(konto.avatar.empty() ? "null" : konto.avatar, nullptr, false);
    nlohmann::json daten = {{"sub", konto.id},
                            {"email", konto.gast ? "" : konto.email},
                            {"gast", konto.gast},
                            {"created_at", konto.erstellt_at},
                            {"onboarded", konto.onboarded},
                            {"twofa_enabled", konto.totp_aktiv},
                            {"settings", einstellungen(konto)},
                            {"avatar_wahl", avatar.is_discarded() ? nlohmann::json() : avatar},
                            {"legal", {{"terms_version", konto.legal_terms_version},
                                       {"privacy_version", konto.legal_privacy_version},
                                       {"accepted_at", konto.legal_at}}},
                            {"devices", sitzungen},
                            {"sync", sync_export(k, konto.id)},
                            {"stats", wortstatistik(k, konto.id)},
                            {"profile", profil_export(k, konto.id)},
                            {"diagnostics_consent", diagnose_export(k, konto.id)}};
    return Antwort{200, {{"ok", true}, {"daten", daten}}};
  });
}

Antwort ueberall_abmelden(Kontext& k, const Anfrage& a) {
  return mit_konto(k, a, [&](const Angemeldet& w) {
    const auto ausser_hier = eingabe::wahr(a.body, "ausser_hier");
    if (!ausser_hier) return fehler(400, "bad_data");
    const auto vorher = k.db->aktive_sitzungen(w.konto.id).size();
    k.db->alle_sitzungen_beenden(w.konto.id, k.jetzt(), *ausser_hier ? w.sitzung.id : "");
    const auto nachher = k.db->aktive_sitzungen(w.konto.id).size();
    return Antwort{200, {{"ok", true}, {"abgemeldet", vorher - nachher}}};
  });
}

}  // namespace

std::vector<Pfad> pfade_konto() {
  return {
      {"GET", "/me", me},
      {"POST", "/settings", settings},
      {"POST", "/onboarded", onboarded},
      {"POST", "/avatar/wahl", avatar},
      {"GET", "/devices", geraete},
      {"POST", R"(/devices/([^/]+)/revoke)", widerrufen_geraet},
      {"POST", "/2fa/enroll", zfa_anmelden},
      {"POST", "/2fa/verify", zfa_bestaetigen},
      {"POST", "/2fa/disable", zfa_aus},
      {"POST", "/account/delete", loeschen},
      {"POST", "/konto/loeschen/widerrufen", loeschung_zuruecknehmen},
      {"POST", "/konto/export", exportieren},
      {"POST", "/konto/abmelden", ueberall_abmelden},
  };
}

}  // namespace quorvel::konto
