#include "account/konstanten.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "platform/clock.h"

namespace quorvel::account {

bool ist_slug(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

const std::vector<std::pair<std::string, nlohmann::ordered_json>>& TEMPO_MARKEN() {
  static const std::vector<std::pair<std::string, nlohmann::ordered_json>> marken = {
      {"tempo_gesendet_at", 0},   {"tempo_messung_gesendet", false}, {"tempo_bericht_id", ""},
      {"tempo_bericht_signatur", ""}, {"tempo_pending_id", ""},      {"tempo_pending_signatur", ""}};
  return marken;
}

const std::map<std::string, std::string, std::less<>>& FALLBACK() {
  static const std::map<std::string, std::string, std::less<>> saetze = {
      {"konto.err.offline", "Keine Verbindung zum Konto-Server."},
      {"konto.err.bad_token", "Ungültiges Token (Signatur)."},
      {"konto.err.not_logged_in", "Nicht angemeldet."},
      {"konto.err.no_refresh_token", "Nicht angemeldet."},
      {"konto.err.session_ended", "Sitzung beendet. Bitte neu anmelden."},
      {"konto.err.gast_offline", "Für den ersten Start ohne Konto braucht Quorvel einmal Internet."},
      {"konto.err.gast_netz_voll", "Ohne Konto geht es von diesem Netz gerade nicht. Erstelle kostenlos ein Konto."},
      {"konto.err.gast_nicht_bereit", "Ohne Konto geht es gerade nicht. Erstelle kostenlos ein Konto oder versuch es später."},
      {"konto.err.geraet_ungueltig", "Dieses Gerät konnte nicht erkannt werden."},
      {"konto.err.konto_noetig", "Dafür brauchst du ein Konto."},
      {"konto.err.konto_vorhanden", "Auf diesem Gerät gibt es schon ein Konto. Bitte melde dich an."},
      {"konto.err.login_failed", "Anmeldung fehlgeschlagen."},
      {"konto.err.signup_failed", "Konto konnte nicht erstellt werden."},
      {"konto.err.request_failed", "Anfrage fehlgeschlagen."},
      {"konto.err.reset_failed", "Zurücksetzen fehlgeschlagen."},
      {"konto.err.twofa_start_failed", "2FA konnte nicht gestartet werden."},
      {"konto.err.twofa_disable_failed", "Deaktivieren fehlgeschlagen."},
      {"konto.ok.signup", "Konto erstellt. Bitte E-Mail bestätigen."},
      {"konto.ok.reset_mail", "Falls ein Konto existiert, wurde eine E-Mail geschickt."},
      {"konto.ok.password_changed", "Passwort geändert. Bitte neu anmelden."},
      {"konto.err.device_limit", "Zu viele Geräte angemeldet. Bitte eines abmelden."},
      {"konto.err.code_invalid", "Code ungültig."},
      {"konto.err.pending_invalid", "Sitzung abgelaufen, bitte neu anmelden."},
      {"konto.err.google_auth_failed", "Google-Anmeldung fehlgeschlagen."},
      {"konto.err.bad_redirect_uri", "Google-Anmeldung fehlgeschlagen."},
      {"konto.err.bad_credentials", "E-Mail oder Passwort falsch."},
      {"konto.err.account_exists", "Konto existiert bereits."},
      {"konto.err.account_not_found", "Konto nicht gefunden."},
      {"konto.err.account_unavailable", "Konto nicht verfügbar."},
      {"konto.err.signup_bad_input", "E-Mail und Passwort (min. 8 Zeichen) nötig."},
      {"konto.err.login_bad_input", "E-Mail und Passwort nötig."},
      {"konto.err.reset_bad_input", "Token und neues Passwort (min. 8 Zeichen) nötig."},
      {"konto.err.rate_limited_short", "Zu viele Versuche. Bitte kurz warten."},
      {"konto.err.rate_limited_later", "Zu viele Versuche. Bitte später erneut."},
      {"konto.err.rate_limited", "Zu viele Versuche. Bitte später erneut."},
      {"konto.err.too_many_changes", "Zu viele Änderungen. Bitte später erneut."},
      {"konto.err.too_many_reports", "Zu viele Meldungen. Bitte später erneut."},
      {"konto.err.too_many_fetches", "Zu viele Abrufe. Bitte später erneut."},
      {"konto.err.incomplete_data", "Daten unvollständig."},
      {"konto.err.oauth_incomplete", "Google-Anmeldung unvollständig."},
      {"konto.err.google_data_incomplete", "Google-Anmeldung unvollständig."},
      {"konto.err.google_email_unverified", "Dieses Google-Konto hat keine bestätigte E-Mail-Adresse."},
      {"konto.err.expired_relogin", "Abgelaufen, bitte neu anmelden."},
      {"konto.err.session_invalid", "Sitzung ungültig, bitte neu anmelden."},
      {"konto.err.2fa_already_enabled", "Zwei-Faktor-Schutz ist bereits aktiv."},
      {"konto.err.link_invalid", "Link ungültig oder abgelaufen."},
      {"konto.err.token_missing", "Link unvollständig."},
      {"konto.err.name_forbidden", "Dieser Name ist nicht erlaubt."},
      {"konto.err.name_invalid", "Ungültiger Anzeigename."},
      {"konto.err.country_invalid", "Ungültiges Land."},
      {"konto.err.handle_taken", "Dieser Name ist schon vergeben."},
      {"konto.err.handle_limit", "Der Name lässt sich nicht so oft ändern."},
      {"konto.err.too_much_data", "Zu viele Daten."},
      {"konto.err.bad_data", "Ungültige Daten."},
      {"konto.err.internal", "Serverfehler. Bitte später erneut."},
      {"konto.err.internal_error", "Serverfehler. Bitte später erneut."},
      {"konto.err.unknown_endpoint", "Serverfehler. Bitte später erneut."},
      {"konto.err.email_unverified_link_sent", "Bitte bestätige zuerst deine E-Mail-Adresse. Wir haben dir gerade einen neuen Link geschickt."},
      {"konto.err.email_unverified_no_mail", "Deine E-Mail-Adresse ist noch nicht bestätigt, und wir konnten gerade keine Bestätigungs-Mail schicken. Bitte melde dich beim Support."},
      {"konto.ok.signup_no_mail", "Konto erstellt. Die Bestätigungs-Mail ging aber nicht raus - bitte melde dich beim Support."},
      {"konto.ok.signup_confirmed", "Konto erstellt. Du kannst dich jetzt anmelden."},
      {"konto.err.feedback_aus", "Rückmeldungen sind gerade nicht möglich. Bitte später noch einmal."},
      {"konto.err.app_zu_alt", "Bitte aktualisiere Quorvel, um eine Rückmeldung zu senden."},
  };
  return saetze;
}

RefreshLock& _refresh_lock() {
  static RefreshLock sperre;
  return sperre;
}

std::atomic<std::uint64_t> _state_generation{0};
std::atomic<double> _sig_defekt_seit{0.0};
std::atomic<double> _last_force_at{0.0};
std::atomic<double> _fassung_versuch_at{0.0};

SessionWriteContext& _session_write_context() {
  thread_local SessionWriteContext kontext;
  return kontext;
}

AuthRequestOwner& _auth_request_owner() {
  thread_local AuthRequestOwner besitzer;
  return besitzer;
}

std::mutex& _refresh_backoff_lock() {
  static std::mutex sperre;
  return sperre;
}

RefreshBackoff& _refresh_backoff() {
  static RefreshBackoff tabelle;
  return tabelle;
}

std::mutex& _geraete_schluessel_lock() {
  static std::mutex sperre;
  return sperre;
}

std::string& _geraete_schluessel_cache() {
  static std::string schluessel;
  return schluessel;
}

namespace {

struct Uhren {
  std::mutex sperre;
  std::shared_ptr<platform::Clock> mono;
  std::function<double()> wand;
};

Uhren& uhren() {
  static Uhren u;
  return u;
}

}  // namespace

std::shared_ptr<platform::Clock> mono_uhr() {
  std::lock_guard lock(uhren().sperre);
  return uhren().mono ? uhren().mono : platform::system_clock();
}

double wand_jetzt() {
  std::function<double()> wand;
  {
    std::lock_guard lock(uhren().sperre);
    wand = uhren().wand;
  }
  if (wand) return wand();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void setze_uhren(std::shared_ptr<platform::Clock> mono, std::function<double()> wand) {
  std::lock_guard lock(uhren().sperre);
  uhren().mono = std::move(mono);
  uhren().wand = std::move(wand);
}

}  // namespace quorvel::account
