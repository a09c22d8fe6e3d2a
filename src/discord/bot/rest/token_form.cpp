#include "discord/bot/rest/token_form.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text/utf.h"

namespace quorvel::discord_bot::token_form {
namespace {

// What a pasted text may carry around the key: every white space a text
// editor or a chat program puts there, the no-break kinds included.
bool ist_leer(char32_t c) {
  if (c == U' ' || (c >= U'\t' && c <= U'\r') || (c >= 0x1c && c <= 0x1f)) return true;
  return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

bool ist_anfuehrung(char32_t c) { return c == U'"' || c == U'\'' || c == U'`'; }

template <class Pred>
std::u32string_view trimmen(std::u32string_view s, Pred weg) {
  while (!s.empty() && weg(s.front())) s.remove_prefix(1);
  while (!s.empty() && weg(s.back())) s.remove_suffix(1);
  return s;
}

bool ist_teilzeichen(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool alle(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }
bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }
bool ist_hex(char c) { return ist_ziffer(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool im_bereich(std::size_t n, std::size_t von, std::size_t bis) { return n >= von && n <= bis; }

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TEXTE{{
    {"ok", "Der Schlüssel sieht richtig aus."},
    {"leer", "Bitte füge zuerst deinen Bot-Schlüssel ein."},
    {"public_key",
     "Das ist der „Public Key“, nicht der Bot-Schlüssel. Du brauchst den Wert auf der Seite „Bot“ hinter dem Knopf "
     "„Reset Token“."},
    {"client_secret",
     "Das ist das „Client Secret“, nicht der Bot-Schlüssel. Du brauchst den Wert auf der Seite „Bot“ hinter dem "
     "Knopf „Reset Token“."},
    {"format",
     "Das sieht nicht nach einem Bot-Schlüssel aus. Er besteht aus drei Teilen, die durch zwei Punkte getrennt sind, "
     "und steht auf der Seite „Bot“."},
    {"ungueltig",
     "Discord kennt diesen Schlüssel nicht. Vielleicht wurde er zurückgesetzt. Erzeuge auf der Seite „Bot“ mit "
     "„Reset Token“ einen neuen und füge ihn ein."},
    {"netz", "Discord ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuche es noch einmal."},
}};

}  // namespace

std::string bereinigen(const std::optional<std::string_view>& wert) {
  if (!wert) return {};
  const std::u32string voll = text::from_utf8(*wert);
  std::u32string_view s = trimmen(voll, ist_leer);
  s = trimmen(s, ist_anfuehrung);
  s = trimmen(s, ist_leer);
  if (s.size() >= 4) {
    const auto klein = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; };
    if (klein(s[0]) == U'b' && klein(s[1]) == U'o' && klein(s[2]) == U't' && s[3] == U' ') {
      s = trimmen(s.substr(4), ist_leer);
    }
  }
  return text::to_utf8(std::u32string(s));
}

std::string format_pruefen(const std::optional<std::string_view>& wert) {
  const std::string s = bereinigen(wert);
  if (s.empty()) return "leer";
  if (s.size() == 64 && alle(s, ist_hex)) return "public_key";
  const auto punkte = std::count(s.begin(), s.end(), '.');
  if (punkte == 0) {
    if (im_bereich(s.size(), 15, 22) && alle(s, ist_ziffer)) return "format";
    if (im_bereich(s.size(), 28, 40) && alle(s, ist_teilzeichen)) return "client_secret";
    return "format";
  }
  if (punkte != 2) return "format";
  const auto a = s.find('.');
  const auto b = s.find('.', a + 1);
  const std::string_view sv(s);
  const std::string_view teile[] = {sv.substr(0, a), sv.substr(a + 1, b - a - 1), sv.substr(b + 1)};
  const bool gut = im_bereich(teile[0].size(), 23, 32) && im_bereich(teile[1].size(), 6, 7) &&
                   im_bereich(teile[2].size(), 27, 64) &&
                   std::all_of(std::begin(teile), std::end(teile), [](std::string_view t) { return alle(t, ist_teilzeichen); });
  return gut ? "ok" : "format";
}

std::string_view text(std::string_view code) {
  for (const auto& [c, satz] : TEXTE) {
    if (c == code) return satz;
  }
  return {};
}

}  // namespace quorvel::discord_bot::token_form
