#include "discord/bot/http_wache.h"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json_text.h"

namespace quorvel::discord_bot::http_wache {
namespace {

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string_view ohne_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool host_erlaubt(const platform::net::Anfrage& anfrage, int port) {
  const auto host = klein(anfrage.feld("Host").value_or(""));
  const auto p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool token_passt(const platform::net::Anfrage& anfrage, std::string_view token) {
  const auto kopf = anfrage.feld("Authorization").value_or("");
  std::string_view gezeigt;
  if (kopf.size() >= 7 && klein(kopf.substr(0, 7)) == "bearer ") gezeigt = ohne_blanks(std::string_view(kopf).substr(7));
  if (gezeigt.empty() || gezeigt.size() != token.size()) return false;
  return CRYPTO_memcmp(gezeigt.data(), token.data(), token.size()) == 0;
}

std::string typ(const platform::net::Anfrage& anfrage) {
  auto wert = anfrage.feld("Content-Type").value_or("");
  auto s = std::string_view(wert).substr(0, wert.find(';'));
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return klein(std::string(s));
}

void senden(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status, std::string_view koerper,
            std::string_view art, bool schliesst) {
  std::vector<std::pair<std::string, std::string>> kopf = {
      {"Server", std::string(SERVER_NAME)},
      {"Date", platform::net::http_datum()},
      {"Content-Type", std::string(art)},
      {"Content-Length", std::to_string(koerper.size())},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"}};
  if (schliesst) {
    v.schliessen_danach();
    kopf.emplace_back("Connection", "close");
  }
  platform::net::antworten(v, "HTTP/1.1", status, kopf, koerper, anfrage.methode == "HEAD");
}

void json(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status,
          const nlohmann::ordered_json& daten, bool schliesst) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  senden(v, anfrage, status, json_text::dump(daten, form), "application/json; charset=utf-8", schliesst);
}

void fehler(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status, std::string_view text,
            bool schliesst) {
  json(v, anfrage, status, nlohmann::ordered_json{{"error", std::string(text)}}, schliesst);
}

Laenge laenge(const platform::net::Anfrage& anfrage, std::size_t& wert) {
  auto feld = anfrage.feld("Content-Length");
  if (!feld) return Laenge::fehlt;
  if (feld->empty() || !std::all_of(feld->begin(), feld->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Laenge::ungueltig;
  }
  wert = feld->size() > 18 ? ABLASS_GRENZE + 1 : static_cast<std::size_t>(std::stoull(*feld));
  return Laenge::gut;
}

void ablassen(platform::net::Verbindung& v, std::size_t n) {
  if (n > ABLASS_GRENZE) return;
  for (std::size_t rest = n; rest > 0;) {
    auto stueck = v.lesen(std::min<std::size_t>(rest, 65536));
    if (stueck.empty()) break;
    rest -= stueck.size();
  }
}

}  // namespace quorvel::discord_bot::http_wache
