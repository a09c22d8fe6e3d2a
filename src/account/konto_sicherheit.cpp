#include "account/konto_sicherheit.h"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>

#include "account/anfragen.h"
#include "account/frische.h"
#include "account/geraete_liste.h"
#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"

namespace quorvel::account::konto_sicherheit {
namespace {

namespace fs = std::filesystem;

// The server's codes that mean something of their own here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> BEKANNT = {{
    {"reauth_failed", "reauth_failed"},
    {"rate_limited_later", "rate_limited"},
    {"rate_limited_short", "rate_limited"},
    {"deletion_pending", "deletion_pending"},
    {"loeschung_nicht_widerrufbar", "nicht_widerrufbar"},
    {"widerruf_fehlgeschlagen", "widerruf_fehlgeschlagen"},
    {"not_logged_in", "nicht_angemeldet"},
    {"session_invalid", "nicht_angemeldet"},
}};

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

Ergebnis abgelehnt(std::string code, int status = 0) {
  Ergebnis e;
  e.code = std::move(code);
  e.status = status;
  return e;
}

Ergebnis fehler(int status, const Json& body) {
  std::string roh;
  if (body.is_object()) {
    roh = json_wert::text_oder_leer(body.value("code", Json()));
    if (roh.empty()) roh = json_wert::text_oder_leer(body.value("error", Json()));
  }
  if (status == 429) roh = "rate_limited";
  for (const auto& [server, eigen] : BEKANNT) {
    if (roh == server) roh = eigen;
  }
  if (roh.empty()) roh = "http_" + std::to_string(status);
  Ergebnis e = abgelehnt(std::move(roh), status);
  if (body.is_object()) {
    if (const auto f = body.find("faellig_at"); f != body.end() && f->is_number())
      e.daten["faellig_at"] = *json_wert::als_ganzzahl(*f);
    if (const auto r = body.find("retry_after"); r != body.end() && r->is_number())
      e.daten["retry_after"] = r->get<double>();
  }
  return e;
}

Ergebnis aufruf(const AccountState* st, std::string_view pfad, const Json& body) {
  try {
    std::string token;
    if (st) {
      const std::optional<AccountState> frisch = ensure_fresh(*st);
      token = (frisch ? *frisch : *st).access_token;
      if (token.empty()) return abgelehnt("nicht_angemeldet", 401);
    }
    ResultPair antwort = _req("POST", pfad, body, token);
    const int status = antwort.status.value_or(0);
    if (status < 200 || status >= 300) return fehler(status, antwort.body);
    Ergebnis e;
    e.ok = true;
    e.status = status;
    e.daten = antwort.body.is_object() ? std::move(antwort.body) : Json::object();
    return e;
  } catch (...) {
    return abgelehnt("keine_verbindung");
  }
}

// Empty values stay out, so the server alone decides what it requires; the
// password goes as typed, the code without the blanks around it.
Json mit_nachweis(const std::string& passwort, const std::string& code) {
  Json body = Json::object();
  if (!passwort.empty()) body["passwort"] = passwort;
  if (std::string c = getrimmt(code); !c.empty()) body["code"] = std::move(c);
  return body;
}

Json nur(std::string_view name, Json wert) {
  Json daten = Json::object();
  daten[std::string(name)] = std::move(wert);
  return daten;
}

}  // namespace

Ergebnis konto_loeschen(const AccountState& st, const std::string& passwort, const std::string& code) {
  Ergebnis e = aufruf(&st, "/account/delete", mit_nachweis(passwort, code));
  if (!e.ok) return e;
  const Json loeschung = e.daten.value("loeschung", Json());
  const Json faellig = loeschung.is_object() ? loeschung.value("faellig_at", Json()) : Json();
  if (!faellig.is_number()) {
    e.daten = nur("vorgemerkt", false);
    return e;
  }
  const long long faellig_at = json_wert::als_ganzzahl(faellig).value_or(0);
  const Json bis = loeschung.value("widerrufbar_bis", Json());
  const long long widerrufbar_bis =
      json_wert::wahr(bis) ? json_wert::als_ganzzahl(bis).value_or(faellig_at) : faellig_at;
  const bool mail = json_wert::wahr(e.daten.value("mail_sent", Json()));
  e.daten = Json{{"vorgemerkt", true}, {"faellig_at", faellig_at}, {"widerrufbar_bis", widerrufbar_bis},
                 {"mail_gesendet", mail}};
  return e;
}

Ergebnis loeschung_widerrufen(const Widerruf& eingabe) {
  Json body = Json::object();
  if (!eingabe.token.empty()) {
    body["token"] = eingabe.token;
  } else if (!eingabe.email.empty() && !eingabe.passwort.empty()) {
    body["email"] = eingabe.email;
    body["passwort"] = eingabe.passwort;
    if (std::string c = getrimmt(eingabe.code); !c.empty()) body["code"] = std::move(c);
  } else {
    return abgelehnt("eingabe_unvollstaendig");
  }
  return aufruf(nullptr, "/konto/loeschen/widerrufen", body);
}

Ergebnis widerruf_link_neu(const std::string& email) {
  const std::string adresse = getrimmt(email);
  if (adresse.find('@') == std::string::npos) return abgelehnt("eingabe_unvollstaendig");
  return aufruf(nullptr, "/konto/loeschen/widerrufen", Json{{"email", adresse}, {"mail_erneut", true}});
}

Ergebnis daten_exportieren(const AccountState& st, const std::string& passwort, const std::string& code) {
  if (passwort.empty()) return abgelehnt("reauth_failed");
  Ergebnis e = aufruf(&st, "/konto/export", mit_nachweis(passwort, code));
  if (!e.ok) return e;
  Json daten = e.daten.value("daten", Json::object());
  e.daten = nur("export", std::move(daten));
  return e;
}

fs::path export_speichern(const Json& export_daten, const fs::path& ziel) {
  if (const fs::path ordner = ziel.parent_path(); !ordner.empty()) {
    if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "export folder");
  }
  // JSON text holds no raw line break (strings escape theirs), so every
  // line end of the indented form is one of its own.
  const std::string eine_zeile = json_text::dump(export_daten, {.indent = 2, .ensure_ascii = false});
  std::string bytes;
  bytes.reserve(eine_zeile.size() + eine_zeile.size() / 16);
  for (const char c : eine_zeile) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  atomic_file::Options optionen;
  optionen.partial = ziel.parent_path() / (".quorvel-export-" + zufall::hex(12) + ".tmp");
  optionen.mode = 0600;
  optionen.no_replace = true;
  if (auto ec = atomic_file::replace(ziel, bytes, optionen)) throw std::system_error(ec, "export file");
  return ziel;
}

Ergebnis ueberall_abmelden(const AccountState& st, bool ausser_hier) {
  Ergebnis e = aufruf(&st, "/konto/abmelden", Json{{"ausser_hier", ausser_hier}});
  if (!e.ok) return e;
  const long long anzahl = json_wert::als_ganzzahl(e.daten.value("abgemeldet", Json())).value_or(0);
  e.daten = nur("abgemeldet", anzahl);
  return e;
}

Json sitzungen(const AccountState& st) {
  try {
    Json liste = list_devices(st);
    return liste.is_array() ? liste : Json::array();
  } catch (...) {
    return Json::array();
  }
}

}  // namespace quorvel::account::konto_sicherheit
