#include "discord/bot/fassade.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "core/json_text.h"
#include "core/text/utf.h"
#include "discord/bot/http_wache.h"
#include "discord/bot_kern/fehler.h"
#include "platform/net/http_server.h"

namespace quorvel::discord_bot::fassade {
namespace {

using Json = nlohmann::ordered_json;
using platform::net::Anfrage;
using platform::net::Verbindung;

const std::set<std::string> PFADE = {"/health", "/voices", "/stt", "/tts", "/load", "/unload", "/shutdown"};

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string url_dekodieren(std::string_view s) {
  std::string aus;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      aus += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      aus += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      aus += s[i];
    }
  }
  return aus;
}

// The query as a form: each key with its non-empty values.
std::map<std::string, std::vector<std::string>> formular(std::string_view abfrage) {
  std::map<std::string, std::vector<std::string>> aus;
  while (!abfrage.empty()) {
    auto ende = abfrage.find('&');
    auto teil = abfrage.substr(0, ende);
    abfrage = ende == std::string_view::npos ? std::string_view{} : abfrage.substr(ende + 1);
    auto gleich = teil.find('=');
    if (gleich == std::string_view::npos) continue;
    auto wert = url_dekodieren(teil.substr(gleich + 1));
    if (!wert.empty()) aus[url_dekodieren(teil.substr(0, gleich))].push_back(std::move(wert));
  }
  return aus;
}

bool sprache_gueltig(const std::string& s) {
  if (s == "auto") return true;
  return (s.size() == 2 || s.size() == 3) && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string fehlerart(const std::exception& e) {
  if (dynamic_cast<const fehler::DiscordBotFehler*>(&e)) return "DiscordBotFehler";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "bad_alloc";
  if (dynamic_cast<const std::system_error*>(&e)) return "system_error";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "invalid_argument";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "out_of_range";
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "json_error";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "runtime_error";
  return "exception";
}

}  // namespace

const Json& STIMMEN() {
  static const Json stimmen = Json::array({Json{{"id", "standard"}, {"name", "Thorsten (Deutsch)"}, {"lang", {"de"}}}});
  return stimmen;
}

// One request on one connection.
class EngineFassade::Handler {
 public:
  Handler(EngineFassade& f, const Anfrage& a, Verbindung& v) : f_(f), a_(a), v_(v) {}

  void verteilen() {
    if (!wache()) return;
    const auto pfad = a_.pfad();
    const auto& m = a_.methode;
    try {
      if (m == "GET" && pfad == "/health") {
        http_wache::json(v_, a_, 200, f_.health());
      } else if (m == "GET" && pfad == "/voices") {
        http_wache::json(v_, a_, 200, STIMMEN());
      } else if (m == "POST" && pfad == "/stt") {
        stt();
      } else if (m == "POST" && pfad == "/tts") {
        tts();
      } else if (m == "POST" && (pfad == "/load" || pfad == "/unload")) {
        laden(pfad == "/load");
      } else if (m == "POST" && pfad == "/shutdown") {
        if (!lesen(MAX_JSON_BYTES)) return;
        http_wache::json(v_, a_, 200, Json{{"ok", true}});
        f_.herunterfahren();
      } else if (PFADE.contains(pfad)) {
        // The announced body stays unread, so the connection cannot go on.
        http_wache::fehler(v_, a_, 405, "Methode nicht erlaubt", true);
      } else {
        http_wache::fehler(v_, a_, 404, "Unbekannter Pfad", true);
      }
    } catch (const platform::net::VerbindungWeg&) {
      throw;
    } catch (const BackendFehler& e) {
      http_wache::fehler(v_, a_, e.status(), e.what());
    } catch (const std::exception& e) {
      http_wache::fehler(v_, a_, 500, "interner Fehler: " + fehlerart(e));
    } catch (...) {
      http_wache::fehler(v_, a_, 500, "interner Fehler: unbekannt");
    }
  }

 private:
  bool wache() {
    if (!http_wache::host_erlaubt(a_, f_.port_)) {
      http_wache::fehler(v_, a_, 403, "Host nicht erlaubt", true);
      return false;
    }
    if (a_.feld("Origin")) {
      http_wache::fehler(v_, a_, 403, "Anfragen mit Origin sind nicht erlaubt", true);
      return false;
    }
    if (!http_wache::token_passt(a_, f_.token_)) {
      http_wache::fehler(v_, a_, 401, "Nicht autorisiert", true);
      return false;
    }
    return true;
  }

  // The body under `grenze`; none once an error is answered (when `still`,
  // only the close is marked).
  std::optional<std::string> lesen(std::size_t grenze, bool still = false) {
    auto weg = [&](int status, const char* text) -> std::optional<std::string> {
      if (still) {
        v_.schliessen_danach();
      } else {
        http_wache::fehler(v_, a_, status, text, true);
      }
      return std::nullopt;
    };
    if (klein(a_.feld("Transfer-Encoding").value_or("")).find("chunked") != std::string::npos) {
      return weg(411, "Content-Length erforderlich");
    }
    std::size_t n = 0;
    switch (http_wache::laenge(a_, n)) {
      case http_wache::Laenge::fehlt: return std::string();
      case http_wache::Laenge::ungueltig: return weg(400, "Content-Length ungültig");
      case http_wache::Laenge::gut: break;
    }
    if (n > grenze) {
      http_wache::ablassen(v_, n);
      return weg(413, "Körper zu groß");
    }
    auto koerper = v_.lesen_genau(n);
    if (koerper.size() < n) return weg(400, "Körper unvollständig");
    return koerper;
  }

  std::optional<Json> json_koerper() {
    if (http_wache::typ(a_) != "application/json") {
      http_wache::fehler(v_, a_, 415, "Content-Type muss application/json sein");
      lesen(MAX_JSON_BYTES, true);
      return std::nullopt;
    }
    auto koerper = lesen(MAX_JSON_BYTES);
    if (!koerper) return std::nullopt;
    Json wert;
    try {
      wert = json_text::parse(*koerper);
    } catch (...) {
      http_wache::fehler(v_, a_, 400, "Körper ist kein gültiges JSON");
      return std::nullopt;
    }
    if (!wert.is_object()) {
      http_wache::fehler(v_, a_, 400, "Körper muss ein JSON-Objekt sein");
      return std::nullopt;
    }
    return wert;
  }

  void stt() {
    if (http_wache::typ(a_) != "application/octet-stream") {
      http_wache::fehler(v_, a_, 415, "Content-Type muss application/octet-stream sein", true);
      return;
    }
    auto abfrage = formular(a_.abfrage());
    auto it = abfrage.find("lang");
    const std::string lang = it == abfrage.end() ? "de" : klein(it->second.front());
    if (!sprache_gueltig(lang)) {
      http_wache::fehler(v_, a_, 400, "lang ungültig", true);
      return;
    }
    auto pcm = lesen(MAX_STT_BYTES);
    if (!pcm) return;
    if (pcm->size() % 2 != 0) {
      http_wache::fehler(v_, a_, 400, "PCM-Länge muss gerade sein (s16le)");
      return;
    }
    auto ergebnis = f_.backend_->stt(*pcm, lang);
    http_wache::json(v_, a_, 200, Json{{"text", ergebnis.text}, {"lang", ergebnis.lang}, {"ms", ergebnis.ms}});
  }

  void tts() {
    auto k = json_koerper();
    if (!k) return;
    auto text = k->find("text");
    if (text == k->end() || !text->is_string()) {
      http_wache::fehler(v_, a_, 400, "text fehlt oder ist kein Text");
      return;
    }
    std::string wahl[3] = {"piper", "de", "standard"};
    const char* namen[3] = {"engine", "lang", "voice"};
    for (int i = 0; i < 3; ++i) {
      auto it = k->find(namen[i]);
      if (it == k->end()) continue;
      if (!it->is_string()) {
        http_wache::fehler(v_, a_, 400, "engine, lang und voice müssen Text sein");
        return;
      }
      wahl[i] = it->get<std::string>();
    }
    if (wahl[0] == "natural") return http_wache::fehler(v_, a_, 503, "Die natürliche Stimme gibt es in Quorvel nicht");
    if (wahl[0] != "piper") return http_wache::fehler(v_, a_, 400, "engine muss piper sein");
    if (wahl[1] != "de") return http_wache::fehler(v_, a_, 400, "Es gibt nur Deutsch");
    if (wahl[2] != "standard") return http_wache::fehler(v_, a_, 400, "Die Stimme gibt es nicht");
    auto zeichen = text::from_utf8(text->get<std::string>());
    auto leer = [](char32_t c) { return c == U' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                                        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                                        c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x1C && c <= 0x1F); };
    while (!zeichen.empty() && leer(zeichen.back())) zeichen.pop_back();
    std::size_t anfang = 0;
    while (anfang < zeichen.size() && leer(zeichen[anfang])) ++anfang;
    zeichen.erase(0, anfang);
    if (zeichen.empty()) return http_wache::fehler(v_, a_, 400, "text ist leer");
    if (zeichen.size() > MAX_TTS_ZEICHEN) {
      return http_wache::fehler(v_, a_, 413, "text länger als " + std::to_string(MAX_TTS_ZEICHEN) + " Zeichen");
    }
    auto wav = f_.backend_->tts(text::to_utf8(zeichen));
    http_wache::senden(v_, a_, 200, wav, "audio/wav");
  }

  void laden(bool laden) {
    auto k = json_koerper();
    if (!k) return;
    auto was = k->value("what", Json());
    if (was == "natural") return http_wache::fehler(v_, a_, 503, "Die natürliche Stimme gibt es in Quorvel nicht");
    if (!(was == "stt" || was == "piper")) return http_wache::fehler(v_, a_, 400, "what muss stt oder piper sein");
    std::string wert[2] = {"auto", "auto"};
    const char* namen[2] = {"device", "model"};
    for (int i = 0; i < 2; ++i) {
      auto it = k->find(namen[i]);
      if (it == k->end()) continue;
      if (!it->is_string()) return http_wache::fehler(v_, a_, 400, std::string(namen[i]) + " muss Text sein");
      wert[i] = it->get<std::string>();
    }
    if (laden) {
      f_.backend_->laden(was.get<std::string>(), wert[0], wert[1]);
    } else {
      f_.backend_->entladen(was.get<std::string>());
    }
    http_wache::json(v_, a_, 200, Json{{"ok", true}});
  }

  EngineFassade& f_;
  const Anfrage& a_;
  Verbindung& v_;
};

EngineFassade::EngineFassade(std::shared_ptr<SprachBackend> backend, std::string token, int port,
                             std::function<void()> on_shutdown)
    : backend_(std::move(backend)), token_(std::move(token)), on_shutdown_(std::move(on_shutdown)) {
  if (text::from_utf8(token_).size() < 16) throw std::invalid_argument("Token zu kurz");
  platform::net::ServerOptionen optionen;
  optionen.host = HOST;
  optionen.port = port;
  optionen.backlog = 16;
  optionen.server_name = std::string(http_wache::SERVER_NAME);
  optionen.faden_name = "discord-bot-engine";
  server_ = std::make_unique<platform::net::HttpServer>(
      optionen, [this](const Anfrage& a, Verbindung& v) { Handler(*this, a, v).verteilen(); });
  port_ = server_->port();
}

EngineFassade::~EngineFassade() { stoppen(); }

std::string EngineFassade::url() const { return std::string("http://") + HOST + ":" + std::to_string(port_); }

std::set<std::string> EngineFassade::erlaubte_hosts() const {
  return {"127.0.0.1:" + std::to_string(port_), "localhost:" + std::to_string(port_)};
}

Json EngineFassade::health() {
  const auto s = backend_->status();
  auto wert = [&](const char* k) { return s.is_object() && s.contains(k) ? Json(s[k]) : Json(); };
  auto wahr = [&](const char* k) { return s.is_object() && s.contains(k) && s[k].is_boolean() && s[k].get<bool>(); };
  Json h;
  h["ok"] = true;
  h["stt"] = Json{{"model", wert("stt_modell")}, {"device", wert("stt_geraet")}, {"loaded", wahr("stt_geladen")}};
  h["tts"] = Json{{"piper", wahr("piper_geladen")}, {"natural", false}};
  h["voices"] = Json{{"standard", true}};
  return h;
}

void EngineFassade::starten() { server_->starten(); }

void EngineFassade::herunterfahren() {
  if (!on_shutdown_ || abschalten_.joinable()) return;
  abschalten_ = std::jthread([ruf = on_shutdown_] {
    try {
      ruf();
    } catch (...) {
    }
  });
}

void EngineFassade::stoppen() noexcept {
  if (server_) server_->stoppen();
}

}  // namespace quorvel::discord_bot::fassade
