#include "notes/sprachnotizen/ablage_namen.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <algorithm>

namespace quorvel::sprachnotizen::ablage {

namespace {

std::u32string_view ohne_punkte_und_blanks(std::u32string_view s) {
  while (!s.empty() && (s.front() == U'.' || s.front() == U' ')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == U'.' || s.back() == U' ')) s.remove_suffix(1);
  return s;
}

// ASCII letters only: no other character may turn into one of these names.
char32_t ascii_gross(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

}  // namespace

bool ist_steuerzeichen(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

bool ist_verboten(char32_t c) { return std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos; }

bool reserviert(std::string_view stamm) {
  std::u32string s = text::from_utf8(stamm);
  const auto punkt = s.find(U'.');
  std::u32string teil(text::rstrip(std::u32string_view(s).substr(0, punkt)));
  for (char32_t& c : teil) c = ascii_gross(c);
  if (teil == U"CON" || teil == U"PRN" || teil == U"AUX" || teil == U"NUL") return true;
  if (teil.size() != 4) return false;
  const std::u32string_view kopf = std::u32string_view(teil).substr(0, 3);
  return (kopf == U"COM" || kopf == U"LPT") && std::u32string_view(U"123456789\u00B9\u00B2\u00B3").find(teil[3]) !=
                                                   std::u32string_view::npos;
}

std::string dateiname_stamm(std::string_view titel, int max_zeichen) {
  std::u32string s = text::from_utf8(titel);
  for (char32_t& c : s) {
    if (ist_steuerzeichen(c) || ist_verboten(c)) c = U' ';
  }
  const std::u32string gesammelt = text::collapse_space(s);
  std::u32string stamm(ohne_punkte_und_blanks(gesammelt));
  const auto grenze = static_cast<std::size_t>(std::max(max_zeichen, 0));
  if (stamm.size() > grenze) stamm = std::u32string(ohne_punkte_und_blanks(std::u32string_view(stamm).substr(0, grenze)));
  if (stamm.empty()) stamm = U"Notiz";
  std::string ergebnis = text::to_utf8(stamm);
  if (reserviert(ergebnis)) {
    // The underscore goes right behind the device name, before any dot:
    // "Aux.Liste" becomes "Aux_.Liste", which no longer names the device.
    const auto punkt = stamm.find(U'.');
    if (punkt == std::u32string::npos) {
      stamm += U'_';
    } else {
      const std::size_t ende = text::rstrip(std::u32string_view(stamm).substr(0, punkt)).size();
      stamm.insert(ende, 1, U'_');
    }
    ergebnis = text::to_utf8(stamm);
  }
  return ergebnis;
}

int stamm_grenze(const std::filesystem::path& ordner) {
  const long long belegt = static_cast<long long>(ordner.string().size()) + 1 + 12;
  return static_cast<int>(std::clamp<long long>(PFAD_BUDGET - belegt, 20, STAMM_MAX));
}

std::string kandidat(std::string_view stamm, int n) {
  if (n <= 1) return std::string(stamm) + ".md";
  return std::string(stamm) + " (" + std::to_string(n) + ").md";
}

std::string korb_kandidat(std::string_view stamm, int n) {
  if (n <= 1) return std::string(stamm) + ".md";
  return std::string(stamm) + " ~" + std::to_string(n) + ".md";
}

bool passt_zum_stamm(std::string_view aktuell, std::string_view stamm) {
  const std::string a = text::lower_utf8(aktuell);
  const std::string s = text::lower_utf8(stamm);
  if (a == s) return true;
  if (!a.starts_with(s)) return false;
  const std::string_view rest = std::string_view(a).substr(s.size());
  if (rest.size() < 4 || !rest.starts_with(" (") || rest.back() != ')') return false;
  const std::string_view ziffern = rest.substr(2, rest.size() - 3);
  return std::all_of(ziffern.begin(), ziffern.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quorvel::sprachnotizen::ablage
