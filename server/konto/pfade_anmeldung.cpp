// Sign-up, sign-in, reset, sign-out, refresh and guest access.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"
#include "konto/passwort.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

constexpr std::string_view GAST_ENDUNG = "@gast.quorvel.invalid";
constexpr int64_t BESTAETIGUNG_S = 2 * 86400;
constexpr int64_t RESET_S = 3600;

size_t zeichen(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xc0) != 0x80;
  return n;
}

// Address and password as sign-up and sign-in read them; nothing when
// either is missing, malformed or too long.
struct Zugang {
  std::string email;
  std::string passwort;
};
std::optional<Zugang> zugang(const nlohmann::json& body) {
  auto email = eingabe::text(body, "email", 512);
  auto pw = body.contains("password") && body["password"].is_string()
                ? std::optional<std::string>(body["password"].get<std::string>())
                : std::nullopt;
  if (!email || !pw || pw->empty() || pw->size() > passwort::MAX_BYTES) return std::nullopt;
  Zugang z{eingabe::getrimmt(*email), *pw};
  if (!eingabe::ist_adresse(z.email)) return std::nullopt;
  return z;
}

bool bestaetigung_senden(Kontext& k, const speicher::Konto& konto) {
  const std::string token = krypto::zufall_token();
  k.db->code_setzen(konto.id, "bestaetigen", krypto::token_hash(token), k.jetzt() + BESTAETIGUNG_S);
  return k.post.senden(konto.email, "Quorvel: E-Mail-Adresse bestätigen",
                       "Bitte bestätige deine Adresse / Please confirm your address:\r\n" + k.basis +
                           "/confirm?uid=" + konto.id + "&token=" + token + "\r\n");
}

Antwort signup(Kontext& k, const Anfrage& a) {
  auto z = zugang(a.body);
  // The guests' synthetic domain belongs to guests alone.
  if (!z || zeichen(z->passwort) < passwort::MIN_ZEICHEN || eingabe::normiert(z->email).ends_with(GAST_ENDUNG))
    return fehler(400, "signup_bad_input");
  if (auto d = drossel(k, "signup:" + a.ip, 20, 3600)) return *d;
  speicher::Konto konto;
  konto.id = krypto::zufall_hex(16);
  konto.email = z->email;
  konto.email_norm = eingabe::normiert(z->email);
  konto.passwort_hash = passwort::hashen(z->passwort);
  konto.bestaetigt = k.e.sofort_bestaetigen;
  konto.erstellt_at = k.jetzt();
  konto.einstellungen = "{}";
  konto.totp_reserve = "[]";
  if (!k.db->konto_anlegen(konto)) return fehler(409, "account_exists");
  log("[konto] account created");
  // Confirmed at once: no mail went, and none is to be waited for.
  if (konto.bestaetigt) return Antwort{200, {{"ok", true}, {"email_sent", false}, {"code", "signup_confirmed"}}};
  const bool gesendet = bestaetigung_senden(k, konto);
  Antwort antwort{200, {{"ok", true}, {"email_sent", gesendet}}};
  if (!gesendet) antwort.body["code"] = "signup_no_mail";
  return antwort;
}

Antwort bestaetigen(Kontext& k, const Anfrage& a) {
  // Reached from the mail link; the query comes in as the body's members.
  auto uid = eingabe::text(a.body, "uid", 64);
  auto token = eingabe::text(a.body, "token", 64);
  if (!uid || !token || uid->empty() || token->empty()) return fehler(400, "token_missing");
  auto konto = k.db->konto(*uid);
  if (!konto || !k.db->code_einloesen(konto->id, "bestaetigen", krypto::token_hash(*token), k.jetzt()))
    return fehler(400, "link_invalid");
  k.db->konto_aendern(konto->id, [](speicher::Konto& stand) {
    stand.bestaetigt = true;
    return true;
  });
  return Antwort{200, {{"ok", true}}};
}

Antwort login(Kontext& k, const Anfrage& a) {
  auto z = zugang(a.body);
  if (!z) return fehler(400, "login_bad_input");
  const std::string norm = eingabe::normiert(z->email);
  if (auto d = drossel(k, "login-ip:" + a.ip, 100, 900)) return *d;
  if (auto d = drossel(k, "login:" + norm, 10, 900)) return *d;
  auto konto = k.db->konto_nach_email(norm);
  if (!konto) {
    passwort::blindpruefung(z->passwort);
    return fehler(401, "bad_credentials");
  }
  if (!passwort::pruefen(konto->passwort_hash, z->passwort)) return fehler(401, "bad_credentials");
  k.db->zaehler_loeschen("login:" + norm);
  if (konto->loeschung_faellig_at != 0) {
    Antwort antwort = fehler(403, "deletion_pending");
    antwort.body["faellig_at"] = konto->loeschung_faellig_at;
    return antwort;
  }
  if (!konto->bestaetigt)
    return fehler(403, bestaetigung_senden(k, *konto) ? "email_unverified_link_sent" : "email_unverified_no_mail");
  if (konto->totp_aktiv) return zweiter_faktor_noetig(k, *konto);
  return sitzung_eroeffnen(k, *konto, a.body);
}

Antwort login_2fa(Kontext& k, const Anfrage& a) {
  auto pending = eingabe::text(a.body, "pending", 4096);
  auto code = eingabe::text(a.body, "code", 64);
  if (!pending || !code) return fehler(400, "bad_data");
  auto p = token_payload(k.ring, *pending);
  if (!p || p->value("purpose", "") != "2fa_pending" || !(*p)["exp"].is_number() ||
      (*p)["exp"].get<int64_t>() < k.jetzt() || !(*p)["sub"].is_string())
    return fehler(401, "pending_invalid");
  auto konto = k.db->konto((*p)["sub"].get<std::string>());
  if (!konto || !konto->totp_aktiv) return fehler(401, "pending_invalid");
  if (auto d = drossel(k, "2fa:" + konto->id, 10, 900)) return *d;
  if (!zweiter_faktor_gilt(k, *konto, eingabe::getrimmt(*code))) return fehler(401, "code_invalid");
  return sitzung_nach_zweitem_faktor(k, *konto, *p, a.body);
}

Antwort reset_start(Kontext& k, const Anfrage& a) {
  auto email = eingabe::text(a.body, "email", 512);
  if (!email || !eingabe::ist_adresse(eingabe::getrimmt(*email))) return fehler(400, "bad_data");
  const std::string norm = eingabe::normiert(eingabe::getrimmt(*email));
  // The same answer whether or not the address has an account.
  Antwort gleich{200, {{"ok", true}}};
  if (auto d = drossel(k, "reset-mail:" + norm, 5, 3600)) return gleich;
  auto konto = k.db->konto_nach_email(norm);
  if (!konto || konto->gast) return gleich;
  const std::string token = krypto::zufall_token(12);
  k.db->code_setzen(konto->id, "reset", krypto::token_hash(token), k.jetzt() + RESET_S);
  k.post.senden(konto->email, "Quorvel: Passwort zurücksetzen",
                "Dein Code zum Zurücksetzen / Your reset code:\r\n" + token + "\r\n");
  return gleich;
}

Antwort reset_finish(Kontext& k, const Anfrage& a) {
  auto email = eingabe::text(a.body, "email", 512);
  auto token = eingabe::text(a.body, "token", 128);
  auto z = zugang(a.body);
  if (!email || !token || !z || eingabe::getrimmt(*token).empty() || zeichen(z->passwort) < passwort::MIN_ZEICHEN)
    return fehler(400, "reset_bad_input");
  const std::string norm = eingabe::normiert(z->email);
  if (auto d = drossel(k, "reset:" + norm, 10, 3600)) return *d;
  auto konto = k.db->konto_nach_email(norm);
  if (!konto ||
      !k.db->code_einloesen(konto->id, "reset", krypto::token_hash(eingabe::getrimmt(*token)), k.jetzt()))
    return fehler(400, "link_invalid");
  const std::string hash = passwort::hashen(z->passwort);
  k.db->konto_aendern(konto->id, [&](speicher::Konto& stand) {
    stand.passwort_hash = hash;
    stand.bestaetigt = true;  // the code came through the mailbox
    return true;
  });
  k.db->alle_sitzungen_beenden(konto->id, k.jetzt());
  return Antwort{200, {{"ok", true}}};
}

Antwort logout(Kontext& k, const Anfrage& a) {
  const auto refresh = eingabe::text(a.body, "refresh", 128);
  const auto nachfolger = eingabe::text(a.body, "next_refresh", 128);
  if (!refresh || !nachfolger) return fehler(400, "bad_data");
  for (const auto& token : {refresh, nachfolger}) {
    if (token->empty()) continue;
    if (auto sid = k.db->sitzung_des_tokens(krypto::token_hash(*token))) k.db->sitzung_beenden(*sid, k.jetzt());
  }
  return Antwort{200, {{"ok", true}}};
}

// A speed or crash report is a short line of figures; the devices cut theirs
// to 2048 bytes before the report id goes on.
constexpr std::size_t MITGEFUEHRT_MAX = 4096;

bool ist_bericht_id(const nlohmann::json& id) {
  if (!id.is_string()) return false;
  const auto& s = id.get_ref<const std::string&>();
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The speed report ("tempo") and crash report ("absturz") a refresh carries
// are kept only under the consent in force; one that is refused or out of
// form is dropped, never the refresh. A kept speed report is confirmed in
// the answer with its id.
void mitgefuehrte_berichte(Kontext& k, const std::string& konto_id, const std::string& sitzung_id,
                           const Anfrage& a, nlohmann::json& antwort) {
  const auto tempo = a.body.find("tempo");
  const auto absturz = a.body.find("absturz");
  if (tempo == a.body.end() && absturz == a.body.end()) return;
  if (!diagnose_freigabe_gilt(k, konto_id, a.diagnose_proof)) return;
  if (tempo != a.body.end() && tempo->is_object() && tempo->dump().size() <= MITGEFUEHRT_MAX) {
    const auto id = tempo->find("bericht_id");
    if (id != tempo->end() && ist_bericht_id(*id)) {
      // A refresh sent again after a lost answer carries the same report.
      bool schon = false;
      for (const auto& alt : k.db->berichte(sitzung_id, "tempo"))
        schon = schon || nlohmann::json::parse(alt, nullptr, false).value("bericht_id", nlohmann::json()) == *id;
      if (!schon) k.db->bericht_ablegen(sitzung_id, "tempo", tempo->dump(), k.jetzt());
      antwort["tempo_angenommen"] = true;
      antwort["tempo_bericht_id"] = *id;
    }
  }
  if (absturz != a.body.end() && absturz->is_object() && absturz->dump().size() <= MITGEFUEHRT_MAX)
    k.db->bericht_ablegen(sitzung_id, "absturz", absturz->dump(), k.jetzt());
}

Antwort refresh(Kontext& k, const Anfrage& a) {
  auto alt = eingabe::text(a.body, "refresh", 128);
  auto vorschlag = eingabe::text(a.body, "next_refresh", 128);
  auto version = eingabe::text(a.body, "app_version", 64);
  const auto fingerprint = eingabe::text(a.body, "fingerprint");
  if (!alt || !vorschlag || !version || !fingerprint) return fehler(400, "bad_data");
  if (alt->empty()) return fehler(401, "no_refresh_token");
  // The client proposes its successor, so a lost answer can be recovered;
  // one in another form, or equal to the old token, is replaced by ours.
  std::string neu = krypto::ist_refresh_form(*vorschlag) && *vorschlag != *alt ? *vorschlag : krypto::zufall_token();
  const int64_t jetzt = k.jetzt();
  // The account and its words for the answer come with the rotation.
  const Wortfrage frage = wortfrage(jetzt);
  auto gelesen = k.db->erneuern_und_lesen(krypto::token_hash(*alt), krypto::token_hash(neu),
                                          krypto::versiegeln(*alt, neu), *version, jetzt, frage.spannen);
  const auto& e = gelesen.erneuerung;
  using Art = speicher::Erneuerung::Art;
  if (e.art == Art::Unbekannt) return fehler(401, "session_invalid");
  if (e.art == Art::Beendet) return fehler(401, "session_ended");
  const auto& konto = gelesen.konto;
  if (!konto) return fehler(401, "session_ended");
  if (e.art == Art::Verbraucht) {
    // Only the client that sent the rotation holds its proposal: sending
    // it again, from the same device, fetches the answer it lost. Older
    // clients name no device; theirs counts within the grace only. Any
    // other use of a consumed token means a copy is about: the whole
    // session ends, the thief's and the owner's.
    const bool derselbe_vorschlag = e.nachfolger_hash == krypto::token_hash(neu);
    const bool dasselbe_geraet =
        fingerprint->empty() ? jetzt - e.verbraucht_at <= k.e.gnade_s : *fingerprint == e.fingerprint;
    if (e.nachfolger_verbraucht || !derselbe_vorschlag || !dasselbe_geraet) {
      k.db->sitzung_beenden(e.sitzung_id, jetzt);
      log("[konto] refresh token reused: session ended");
      return fehler(401, "session_invalid");
    }
    k.db->sitzung_vermerken(e.sitzung_id, *version, jetzt);
  }
  gast_lebt(k, *konto);
  Antwort antwort = token_antwort(k, *konto, e.sitzung_id, neu, wortstatistik(frage, gelesen.stand));
  mitgefuehrte_berichte(k, konto->id, e.sitzung_id, a, antwort.body);
  return antwort;
}

bool ist_geraete_schluessel(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Antwort gast_start(Kontext& k, const Anfrage& a) {
  auto schluessel = eingabe::text(a.body, "geraet", 128);
  if (!schluessel || !ist_geraete_schluessel(*schluessel)) return fehler(400, "geraet_ungueltig");
  if (auto d = drossel(k, "gast:" + a.ip, 30, 3600)) return *d;
  auto konto = k.db->konto_nach_gast(*schluessel);
  if (!konto) {
    speicher::Konto neu;
    neu.id = krypto::zufall_hex(16);
    neu.email = "gast-" + neu.id + std::string(GAST_ENDUNG);
    neu.email_norm = neu.email;
    neu.gast = true;
    neu.bestaetigt = true;
    neu.gast_schluessel = *schluessel;
    neu.erstellt_at = k.jetzt();
    neu.einstellungen = "{}";
    neu.totp_reserve = "[]";
    // Two first starts of one device at once: the second finds the first's.
    if (!k.db->konto_anlegen(neu)) konto = k.db->konto_nach_gast(*schluessel);
    else konto = neu;
    if (!konto) return fehler(503, "gast_nicht_bereit");
  }
  return sitzung_eroeffnen(k, *konto, a.body);
}

Antwort gast_uebernehmen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (konto.gast) return fehler(403, "konto_noetig");
  auto token = eingabe::text(a.body, "gast_refresh", 128);
  if (!token || token->empty()) return fehler(400, "gast_ungueltig");
  auto sid = k.db->sitzung_des_tokens(krypto::token_hash(*token));
  // A guest taken over before is gone with its tokens: a repeat is done.
  if (!sid) return Antwort{200, {{"ok", true}, {"woerter", 0}}};
  auto sitzung = k.db->sitzung(*sid);
  auto gast = sitzung ? k.db->konto(sitzung->konto_id) : std::nullopt;
  if (!gast || !gast->gast) return fehler(400, "gast_ungueltig");
  if (gast->onboarded)
    k.db->konto_aendern(konto.id, [](speicher::Konto& ziel) { return !std::exchange(ziel.onboarded, true); });
  k.db->konto_entfernen(gast->id);
  log("[konto] guest taken over");
  return Antwort{200, {{"ok", true}, {"woerter", 0}}};
}

}  // namespace

std::vector<Pfad> pfade_anmeldung() {
  return {
      {"POST", "/signup", signup},
      {"GET", "/confirm", bestaetigen},
      {"POST", "/login", login},
      {"POST", "/login/2fa", login_2fa},
      {"POST", "/reset/start", reset_start},
      {"POST", "/reset/finish", reset_finish},
      {"POST", "/logout", logout},
      {"POST", "/refresh", refresh},
      {"POST", "/gast/start", gast_start},
      {"POST", "/gast/uebernehmen", gast_uebernehmen},
  };
}

}  // namespace quorvel::konto
