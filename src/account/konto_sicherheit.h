#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "account/account.h"

// The account's own security actions: deletion with a grace period and its
// take-back, the server's data export and its file, signing out everywhere,
// the session list. Each sends at most one request and never raises (only
// the export's file write does); passwords and two-factor codes go into
// request bodies and nowhere else. Worker threads only.
namespace quorvel::account::konto_sicherheit {

// `code`: empty on success, else "nicht_angemeldet", "keine_verbindung",
// "eingabe_unvollstaendig", "reauth_failed", "rate_limited",
// "deletion_pending", "nicht_widerrufbar", "widerruf_fehlgeschlagen", another
// server code as it came, or "http_<status>". `status` 0: nothing sent or no
// answer. After a refusal `daten` holds at most `faellig_at` and `retry_after`.
struct Ergebnis {
  bool ok = false;
  std::string code;
  int status = 0;
  Json daten = Json::object();
};

// Success: {"vorgemerkt": true, "faellig_at", "widerrufbar_bis",
// "mail_gesendet"}, or {"vorgemerkt": false} when the server deleted at once.
Ergebnis konto_loeschen(const AccountState& st, const std::string& passwort = {}, const std::string& code = {});

// Without a session: the mail's link token wins, else address and password
// (with the two-factor code when there is one).
struct Widerruf {
  std::string email;
  std::string passwort;
  std::string code;
  std::string token;
};
Ergebnis loeschung_widerrufen(const Widerruf& eingabe);
// Has the mail with the take-back link sent again.
Ergebnis widerruf_link_neu(const std::string& email);

// Success: {"export": the account's data object}. An empty password is
// refused before anything is sent.
Ergebnis daten_exportieren(const AccountState& st, const std::string& passwort, const std::string& code = {});
// Writes the export as indented JSON with CR LF line ends to `ziel` from a
// private temporary file in its folder, creating the folder. Never replaces:
// a name already taken raises std::system_error with file_exists, as every
// other failure raises its error; no temporary file stays behind.
std::filesystem::path export_speichern(const Json& export_daten, const std::filesystem::path& ziel);

// Success: {"abgemeldet": sessions ended}. `ausser_hier` keeps this one.
Ergebnis ueberall_abmelden(const AccountState& st, bool ausser_hier = true);

// The account's devices and sessions; empty on any failure.
Json sitzungen(const AccountState& st);

}  // namespace quorvel::account::konto_sicherheit
