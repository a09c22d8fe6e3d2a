#include "files/eingaenge/explorer_umwandeln/anfrage.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::eingaenge::explorer_umwandeln {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string umgebung(const char* name) {
  const char* w = std::getenv(name);
  return w ? std::string(w) : std::string();
}

}  // namespace

std::string_view ohne_raender(std::string_view s) noexcept {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool ist_utf8(std::string_view s) noexcept {
  return text::is_valid_utf8(s);
}

std::string sha1_hex(std::string_view daten) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(daten.data(), daten.size(), d, &n, EVP_sha1(), nullptr) != 1) return std::string(40, '0');
  static constexpr char HEX[] = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += HEX[d[i] >> 4];
    s += HEX[d[i] & 15];
  }
  return s;
}

namespace {

std::size_t zeichen(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool ziel_form(std::string_view ziel) noexcept {
  if (ziel.empty() || ziel.size() > 16) return false;
  for (char c : ziel) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::vector<std::string> saeubern(const std::vector<std::string>& roh, platform::PathRules regeln,
                                  std::string_view ordner) {
  std::vector<std::string> aus;
  std::set<std::string> gesehen;
  for (const auto& eintrag : roh) {
    if (aus.size() >= MAX_DATEIEN) break;
    std::string_view p = eintrag;
    while (!p.empty() && (p.back() == '\r' || p.back() == '\n')) p.remove_suffix(1);
    p = ohne_raender(p);
    while (!p.empty() && p.front() == '"') p.remove_prefix(1);
    while (!p.empty() && p.back() == '"') p.remove_suffix(1);
    if (ohne_raender(p).empty() || p.find('\0') != std::string_view::npos || zeichen(p) > MAX_PFAD_ZEICHEN) continue;
    std::string voll, form;
    try {
      voll = platform::volle_form(p, regeln, ordner);
      form = platform::vergleichsform(voll, regeln);
    } catch (...) {
      continue;
    }
    if (voll.empty() || !gesehen.insert(form).second) continue;
    aus.push_back(std::move(voll));
  }
  return aus;
}

std::string Anfrage::als_bytes() const {
  if (!ist_utf8(ziel)) throw std::invalid_argument("target is no UTF-8 text");
  for (const auto& d : dateien) {
    if (!ist_utf8(d)) throw std::invalid_argument("path is no UTF-8 text");
  }
  nlohmann::ordered_json j;
  j["v"] = 1;
  j["ziel"] = ziel;
  j["dateien"] = dateien;
  json_text::DumpOptions opt;
  opt.ensure_ascii = false;
  return json_text::dump(j, opt);
}

std::optional<Anfrage> Anfrage::aus_bytes(std::string_view roh) noexcept {
  try {
    if (roh.size() > MAX_NACHRICHT) return std::nullopt;
    const auto j = json_text::parse_or_discarded(roh);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto v = j.find("v");
    // A number equal to 1; true is no number here.
    if (v == j.end() || !v->is_number() || v->get<double>() != 1.0) return std::nullopt;
    auto z = j.find("ziel");
    auto d = j.find("dateien");
    if (z == j.end() || !z->is_string() || d == j.end() || !d->is_array()) return std::nullopt;
    Anfrage a;
    a.ziel = z->get<std::string>();
    if (!ziel_form(a.ziel)) return std::nullopt;
    std::vector<std::string> pfade;
    for (const auto& e : *d) {
      if (e.is_string()) pfade.push_back(e.get<std::string>());
    }
    a.dateien = saeubern(pfade);
    if (a.dateien.empty()) return std::nullopt;
    return a;
  } catch (...) {
    return std::nullopt;
  }
}

long long sitzung() noexcept {
  const std::string s = umgebung("XDG_SESSION_ID");
  if (s.empty() || s.size() > 18) return 0;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string pipe_name() noexcept {
  try {
    const std::string env = umgebung(std::string(ENV_PIPE).c_str());
    const std::string_view gesetzt = ohne_raender(env);
    if (!gesetzt.empty()) {
      if (gesetzt.starts_with(PIPE_PRAEFIX)) return std::string(gesetzt);
      return std::string(PIPE_PRAEFIX) + std::string(gesetzt);
    }
    // Where the login leaves USERNAME or APPDATA unset, the user id stands
    // in, so two users of one machine never meet at one name.
    const std::string uid = "uid" + std::to_string(::geteuid());
    std::string nutzer = umgebung("USERNAME");
    std::string appdata = umgebung("APPDATA");
    const std::string schluessel = (nutzer.empty() ? uid : nutzer) + "|" + umgebung("QUORVEL_APPDATA") + "|" +
                                   (appdata.empty() ? uid : appdata);
    const std::string klein = text::to_utf8(text::lower(text::from_utf8(schluessel)));
    return std::string(PIPE_PRAEFIX) + "Quorvel-Umwandeln-" + std::to_string(sitzung()) + "-" +
           sha1_hex(klein).substr(0, 10);
  } catch (...) {
    return std::string(PIPE_PRAEFIX) + "Quorvel-Umwandeln-0-0000000000";
  }
}

}  // namespace quorvel::eingaenge::explorer_umwandeln
