#include "records/leaderboard.h"

#include <cmath>
#include <mutex>

#include "account/haken.h"
#include "account/konto_fehler.h"
#include "account/rechtsstand_sperre.h"
#include "core/branding.h"
#include "core/http_client.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "records/stats.h"

namespace quorvel::leaderboard {

namespace {

std::mutex server_sperre;
std::string server_basis;

std::string adresse(std::string_view pfad) {
  std::lock_guard lock(server_sperre);
  return (server_basis.empty() ? std::string(branding::AUTH_BASE) : server_basis) + std::string(pfad);
}

// The kinds of failure by the names the ledger keeps for them.
std::string fehlername() {
  try {
    throw;
  } catch (const http::Zeitueberschreitung&) {
    return "ReadTimeout";
  } catch (const http::VerbindungsZeitueberschreitung&) {
    return "ConnectTimeout";
  } catch (const http::Verbindungsfehler&) {
    return "ConnectionError";
  } catch (const Json::exception&) {
    return "ValueError";
  } catch (const json_text::ParseError&) {
    return "ValueError";
  } catch (...) {
    return "RequestException";
  }
}

http::Antwort senden(const char* methode, std::string_view pfad, std::string_view token, double timeout,
                     const std::optional<Json>& body = std::nullopt) {
  http::Anfrage a;
  a.methode = methode;
  a.url = adresse(pfad);
  if (body) a.kopf.emplace_back("Content-Type", "application/json");
  a.kopf.emplace_back("User-Agent", _UA);
  a.kopf.emplace_back("Authorization", "Bearer " + std::string(token));
  if (body) a.body = json_text::dump(*body);
  a.frist_s = timeout;
  a.gesamt_s = timeout * GESAMT_FAKTOR;
  return http::senden(a);
}

Json dekodiert(const std::string& body) {
  return json_text::parse(body);  // throws for anything not JSON
}

bool erfolg(long status) { return status >= 200 && status <= 299; }

Json fehlschlag(std::string fehler) {
  return Json{{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", std::move(fehler)}};
}

Json rechtsstand() {
  Json a = fehlschlag("rechtsstand");
  a["rechtsstand"] = true;
  return a;
}

Json koerper(const Meldung& m) {
  Json body{{"seq", m.seq}, {"words", m.words}};
  const auto tag = m.aktivitaet.find("day");
  body["day"] = tag != m.aktivitaet.end() && tag->is_string() && !tag->get_ref<const std::string&>().empty()
                    ? *tag
                    : Json(heutiger_tag());
  if (!m.nachtrag && m.aktivitaet.contains("activity_at") && !m.aktivitaet["activity_at"].is_null()) {
    body["activity_at"] = m.aktivitaet["activity_at"];
    body["zeit_offset"] = m.aktivitaet.value("zeit_offset", Json());
    if (const auto z = m.aktivitaet.find("zeit_zone"); z != m.aktivitaet.end() && json_wert::wahr(*z)) {
      body["zeit_zone"] = *z;
    }
    if (const auto d = m.aktivitaet.find("activity_days"); d != m.aktivitaet.end() && d->is_array() && !d->empty()) {
      body["activity_days"] = *d;
    }
  }
  if (m.report_id && !m.report_id->empty()) body["report_id"] = *m.report_id;
  if (m.nachtrag) {
    body["nachtrag"] = true;
    if (m.dictated_at && std::isfinite(*m.dictated_at) && *m.dictated_at > 0) {
      body["dictated_at"] = static_cast<long long>(*m.dictated_at);
    }
  }
  return body;
}

std::string uebersetzt(const std::string& key) {
  const auto katalog = account::haken::i18n();
  if (katalog.t) {
    std::string text = katalog.t(key, {});
    if (!text.empty()) return text;
  }
  return key;
}

bool ohne_token(std::string_view token) { return token.empty(); }

// A battle action's success: an empty body is {"ok": true}.
Ergebnis aktion(const char* methode, std::string_view pfad, std::string_view token, double timeout,
                const std::optional<Json>& body, bool ist_aktion) {
  if (ohne_token(token)) return std::monostate{};
  try {
    const auto antwort = senden(methode, pfad, token, timeout, body);
    if (antwort.status == 429) return RATE_LIMITED;
    if (erfolg(antwort.status)) {
      if (ist_aktion && antwort.body.empty()) return Json{{"ok", true}};
      return dekodiert(antwort.body);
    }
    return _battle_fehlerkoerper(antwort.status, antwort.body);
  } catch (...) {
    return std::monostate{};
  }
}

}  // namespace

std::string heutiger_tag() {
  try {
    return stats::_day(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  } catch (...) {
    return {};
  }
}

std::pair<Json, std::string> _antwort_code(long status, const std::string& body) {
  Json koerper = Json::object();
  try {
    Json gelesen = json_text::parse(body);
    if (gelesen.is_object()) koerper = std::move(gelesen);
  } catch (...) {
  }
  std::string code;
  if (const auto it = koerper.find("code"); it != koerper.end() && json_wert::wahr(*it)) {
    code = std::string(text::strip_utf8(json_wert::als_text(*it)));
  }
  (void)account::rechtsstand_sperre::aus_antwort(static_cast<int>(status), koerper);
  return {koerper, code};
}

Json _battle_fehlerkoerper(long status, const std::string& body) {
  const auto [_, code] = _antwort_code(status, body);
  return Json{{"fehler", code.empty() ? "http_" + std::to_string(status) : code}};
}

std::string _formular(std::string_view text) {
  static constexpr std::string_view HEX = "0123456789ABCDEF";
  std::string out = "q=";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '.' ||
        b == '-' || b == '~') {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HEX[b >> 4];
      out += HEX[b & 0xF];
    }
  }
  return out;
}

Json ingest(const Meldung& meldung) {
  if (account::rechtsstand_sperre::gesperrt()) return rechtsstand();
  try {
    const auto antwort = senden("POST", "/leaderboard/ingest", meldung.access_token, meldung.timeout, koerper(meldung));
    if (!erfolg(antwort.status)) {
      const auto [_, code] = _antwort_code(antwort.status, antwort.body);
      if (code == account::rechtsstand_sperre::CODE) return rechtsstand();
      Json a = fehlschlag("HTTP " + std::to_string(antwort.status));
      // Refused for good: sending it again would be refused again.
      const long s = antwort.status;
      if (s >= 400 && s < 500 && s != 401 && s != 408 && s != 429) a["verworfen"] = true;
      return a;
    }
    if (antwort.status != 200) return fehlschlag("HTTP " + std::to_string(antwort.status));
    const Json server = dekodiert(antwort.body);
    if (!server.is_object()) return fehlschlag("ValueError");
    const bool doppelt = server.contains("deduped") && json_wert::wahr(server["deduped"]);
    long long hinzu = 0;
    if (const auto it = server.find("added"); it != server.end() && json_wert::wahr(*it)) {
      const auto z = json_wert::als_ganzzahl(*it);
      if (!z || it->is_string()) return fehlschlag("ValueError");
      hinzu = *z;
    }
    Json a{{"ok", !doppelt}, {"verworfen", doppelt}, {"hinzu", hinzu}, {"fehler", ""}};
    a["capped"] = server.contains("capped") && json_wert::wahr(server["capped"]);
    for (const char* feld : {"gewuenscht", "gebucht_grund", "stats"}) {
      if (server.contains(feld)) a[feld] = server[feld];
    }
    return a;
  } catch (...) {
    return fehlschlag(fehlername());
  }
}

bool sync_activity(const Json& punkte, const std::string& access_token, double timeout,
                   const std::optional<std::string>& zeit_zone, const std::optional<int>& zeit_offset) {
  if (access_token.empty() || account::rechtsstand_sperre::gesperrt()) return false;
  try {
    Json body{{"points", punkte.is_array() ? punkte : Json::array()}};
    if (zeit_zone && !zeit_zone->empty()) body["zeit_zone"] = *zeit_zone;
    if (zeit_offset) body["zeit_offset"] = *zeit_offset;
    const auto antwort = senden("POST", "/leaderboard/activity", access_token, timeout, body);
    if (!erfolg(antwort.status)) {
      (void)_antwort_code(antwort.status, antwort.body);
      return false;
    }
    if (antwort.status != 200) return false;
    const Json server = dekodiert(antwort.body);
    return server.is_object() && server.contains("ok") && server["ok"].is_boolean() && server["ok"].get<bool>();
  } catch (...) {
    return false;
  }
}

Ergebnis fetch(std::string_view period, std::string_view access_token, double timeout) {
  if (ohne_token(access_token)) return std::monostate{};
  try {
    std::string zeitraum(period);
    if (zeitraum != "day" && zeitraum != "week" && zeitraum != "month" && zeitraum != "total") {
      // Never raw into the address.
      zeitraum = _formular(zeitraum).substr(2);
    }
    const auto antwort =
        senden("GET", "/leaderboard?period=" + zeitraum + "&day=" + heutiger_tag(), access_token, timeout);
    if (antwort.status == 429) return RATE_LIMITED;
    if (!erfolg(antwort.status)) return std::monostate{};
    return dekodiert(antwort.body);
  } catch (...) {
    return std::monostate{};
  }
}

ProfilAntwort profil_setzen(const std::string& handle, const std::string& country, const Json& opt_in,
                            const std::string& access_token, double timeout, std::optional<bool> battle_opt_in) {
  using account::konto_fehler::text_fuer;
  if (account::rechtsstand_sperre::gesperrt()) {
    return {false, text_fuer(account::rechtsstand_sperre::CODE), std::string(account::rechtsstand_sperre::CODE)};
  }
  try {
    Json body{{"handle", handle}, {"country", country}, {"lb_opt_in", json_wert::wahr(opt_in)}};
    if (battle_opt_in) body["battle_opt_in"] = *battle_opt_in;
    const auto antwort = senden("POST", "/profile", access_token, timeout, body);
    if (erfolg(antwort.status)) return {antwort.status == 200, "", ""};
    const auto [_, code] = _antwort_code(antwort.status, antwort.body);
    if (code == "handle_taken") return {false, uebersetzt("lb.err.handle_taken"), code};
    if (code == "handle_limit") return {false, uebersetzt("lb.err.handle_limit"), code};
    if (!code.empty()) return {false, text_fuer(Json(code), {.rueckfall = "lb.err.save_failed"}), code};
    return {false, uebersetzt("lb.err.save_failed"), ""};
  } catch (...) {
    return {false, uebersetzt("lb.err.no_connection"), ""};
  }
}

std::pair<bool, std::string> set_profile(const std::string& handle, const std::string& country, const Json& opt_in,
                                         const std::string& access_token, double timeout,
                                         std::optional<bool> battle_opt_in) {
  auto antwort = profil_setzen(handle, country, opt_in, access_token, timeout, battle_opt_in);
  return {antwort.ok, std::move(antwort.text)};
}

Ergebnis battle_fetch(std::string_view access_token, double timeout) {
  if (ohne_token(access_token)) return std::monostate{};
  try {
    const auto antwort = senden("GET", "/battle", access_token, timeout);
    if (antwort.status == 429) return RATE_LIMITED;
    if (!erfolg(antwort.status)) {
      (void)_antwort_code(antwort.status, antwort.body);
      return std::monostate{};
    }
    return dekodiert(antwort.body);
  } catch (...) {
    return std::monostate{};
  }
}

Ergebnis battle_suche(std::string_view q, std::string_view access_token, double timeout) {
  return aktion("GET", "/battle/suche?" + _formular(q), access_token, timeout, std::nullopt, false);
}

Ergebnis battle_anfrage(const std::string& name, const std::string& dauer, std::string_view access_token,
                        double timeout) {
  return aktion("POST", "/battle/anfrage", access_token, timeout, Json{{"an", name}, {"d", dauer}}, true);
}

Ergebnis battle_antwort(const Json& anfrage_id, const Json& ja, std::string_view access_token, double timeout) {
  return aktion("POST", "/battle/antwort", access_token, timeout, Json{{"id", anfrage_id}, {"ja", json_wert::wahr(ja)}},
                true);
}

Ergebnis battle_zurueck(const Json& anfrage_id, std::string_view access_token, double timeout) {
  return aktion("POST", "/battle/zurueck", access_token, timeout, Json{{"id", anfrage_id}}, true);
}

Ergebnis battle_aufgeben(std::string_view access_token, double timeout) {
  return aktion("POST", "/battle/aufgeben", access_token, timeout, Json::object(), true);
}

void setze_server(std::string basis) {
  std::lock_guard lock(server_sperre);
  server_basis = std::move(basis);
}

}  // namespace quorvel::leaderboard
