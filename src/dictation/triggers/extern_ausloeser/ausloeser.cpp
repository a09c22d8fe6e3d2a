#include "dictation/triggers/extern_ausloeser/ausloeser.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>

#include "core/text/utf.h"

namespace quorvel::extern_ausloeser {
namespace {

std::string_view ohne_rand(std::string_view text, std::string_view weiss) {
  auto anfang = text.find_first_not_of(weiss);
  if (anfang == std::string_view::npos) return {};
  return text.substr(anfang, text.find_last_not_of(weiss) - anfang + 1);
}

// The same time wherever the two differ.
bool gleich(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ist_kommando(std::string_view befehl) {
  return std::find(KOMMANDOS.begin(), KOMMANDOS.end(), befehl) != KOMMANDOS.end();
}

std::string zeile_bauen(std::string_view token, std::string_view befehl) {
  std::string zeile;
  for (char32_t c : text::from_utf8(std::string(token) + " " + std::string(befehl) + "\n")) {
    zeile += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return zeile;
}

std::optional<std::string> pruefe_zeile(std::string_view daten, std::string_view token) noexcept {
  if (token.empty() || daten.empty() || daten.size() > MAX_BYTES) return std::nullopt;
  if (std::any_of(daten.begin(), daten.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
    return std::nullopt;
  }
  std::string_view zeile = ohne_rand(daten, " \t\n\r\v\f\x1c\x1d\x1e\x1f");
  auto blank = zeile.find(' ');
  if (blank == std::string_view::npos || zeile.find(' ', blank + 1) != std::string_view::npos) return std::nullopt;
  if (!gleich(zeile.substr(0, blank), token)) return std::nullopt;
  std::string_view befehl = zeile.substr(blank + 1);
  if (!ist_kommando(befehl)) return std::nullopt;
  try {
    return std::string(befehl);
  } catch (...) {
    return std::nullopt;
  }
}

bool ist_anstups(std::string_view daten) noexcept {
  std::string_view rest = ohne_rand(daten, " \t\n\r\v\f");
  return rest.empty() || rest == "show";
}

Begrenzer::Begrenzer(double abstand, Uhr uhr) : abstand_(abstand), uhr_(uhr ? std::move(uhr) : Uhr(monoton)) {}

bool Begrenzer::erlaubt() {
  double jetzt = uhr_();
  if (letzter_ && jetzt - *letzter_ < abstand_) return false;
  letzter_ = jetzt;
  return true;
}

std::string verarbeite(std::string_view daten, std::string_view token, bool aktiv,
                       const std::function<void(const std::string&)>& ausfuehren, Begrenzer* begrenzer) noexcept {
  try {
    auto befehl = pruefe_zeile(daten, token);
    if (!befehl) return std::string(ANTWORT_NEIN);
    if (!aktiv) return std::string(ANTWORT_AUS);
    if (begrenzer && !begrenzer->erlaubt()) return std::string(ANTWORT_NEIN);
    ausfuehren(*befehl);
    return std::string(ANTWORT_OK);
  } catch (...) {
    try {
      return std::string(ANTWORT_NEIN);
    } catch (...) {
      return {};
    }
  }
}

}  // namespace quorvel::extern_ausloeser
