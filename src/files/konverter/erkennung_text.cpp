#include "core/text/utf.h"
#include "files/konverter/erkennung_teile.h"

#include <algorithm>
#include <vector>

namespace quorvel::konverter::erkennung::teile {
namespace {

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes without a character.
constexpr char32_t CP1252_OBEN[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::u32string> utf8_streng(std::string_view roh) {
  std::u32string aus(roh.size(), U'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < roh.size();) {
    const auto c = static_cast<unsigned char>(roh[i]);
    if (c < 0x80) {
      aus[n++] = c;
      ++i;
      continue;
    }
    const auto schritt = text::utf8_step(roh, i);
    if (!schritt.valid) return std::nullopt;
    aus[n++] = schritt.value;
    i += schritt.length;
  }
  aus.resize(n);
  return aus;
}

std::optional<std::u32string> utf16_streng(std::string_view roh, bool klein) {
  if (roh.size() % 2 != 0) return std::nullopt;
  std::u32string aus;
  const auto einheit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(roh[i]);
    const auto b = static_cast<unsigned char>(roh[i + 1]);
    return klein ? (a | (b << 8)) : ((a << 8) | b);
  };
  for (std::size_t i = 0; i < roh.size(); i += 2) {
    const char32_t u = einheit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= roh.size()) return std::nullopt;
      const char32_t v = einheit(i + 2);
      if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
      aus += 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      aus += u;
    }
  }
  return aus;
}

std::optional<std::u32string> cp1252(std::string_view roh) {
  std::u32string aus;
  aus.reserve(roh.size());
  for (unsigned char c : roh) {
    if (c >= 0x80 && c <= 0x9F) {
      if (CP1252_OBEN[c - 0x80] == 0) return std::nullopt;
      aus += CP1252_OBEN[c - 0x80];
    } else {
      aus += c;
    }
  }
  return aus;
}

std::optional<std::u32string> dekodiere(std::string_view roh, std::string_view kodierung) {
  if (kodierung == "utf-8") return utf8_streng(roh);
  if (kodierung == "utf-8-sig") return utf8_streng(roh.substr(std::min<std::size_t>(3, roh.size())));
  if (kodierung == "utf-16") {
    if (roh.size() < 2) return std::nullopt;
    return utf16_streng(roh.substr(2), static_cast<unsigned char>(roh[0]) == 0xFF);
  }
  return cp1252(roh);
}

bool steuerzeichen(char32_t c) { return c < 32 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r'; }

bool zeilenende(char32_t c) {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool leerraum(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::u32string_view> zeilen(std::u32string_view text) {
  std::vector<std::u32string_view> aus;
  std::size_t anfang = 0;
  const auto nimm = [&](std::size_t ende) {
    const auto z = text.substr(anfang, ende - anfang);
    if (std::any_of(z.begin(), z.end(), [](char32_t c) { return !leerraum(c); }) && aus.size() < 20) aus.push_back(z);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!zeilenende(text[i])) continue;
    nimm(i);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    anfang = i + 1;
  }
  if (anfang < text.size()) nimm(text.size());
  return aus;
}

// Fields of one line read as a CSV record, leniently: a leading quote opens
// a quoted field (a doubled quote inside is one), text after its closing
// quote still belongs to it, a quote left open runs to the line's end.
std::size_t felder(std::u32string_view zeile, char32_t trenner) {
  enum { ANFANG, FELD, ZITAT, ZITAT_ENDE } zustand = ANFANG;
  std::size_t anzahl = 0;
  for (char32_t c : zeile) {
    switch (zustand) {
      case ANFANG:
        if (c == '"') {
          zustand = ZITAT;
        } else if (c == trenner) {
          ++anzahl;
        } else {
          zustand = FELD;
        }
        break;
      case FELD:
        if (c == trenner) {
          ++anzahl;
          zustand = ANFANG;
        }
        break;
      case ZITAT:
        if (c == '"') zustand = ZITAT_ENDE;
        break;
      case ZITAT_ENDE:
        if (c == '"') {
          zustand = ZITAT;
        } else if (c == trenner) {
          ++anzahl;
          zustand = ANFANG;
        } else {
          zustand = FELD;
        }
        break;
    }
  }
  return anzahl + 1;
}

}  // namespace

std::optional<Dekodiert> text_dekodieren(std::string_view roh) {
  if (roh.empty()) return Dekodiert{{}, "utf-8"};
  std::vector<std::string> versuche;
  if (roh.starts_with("\xEF\xBB\xBF")) {
    versuche = {"utf-8-sig"};
  } else if (roh.starts_with("\xFF\xFE") || roh.starts_with("\xFE\xFF")) {
    versuche = {"utf-16"};
  } else {
    if (roh.find('\0') != std::string_view::npos) return std::nullopt;
    versuche = {"utf-8", "cp1252"};
  }
  for (const auto& kodierung : versuche) {
    for (std::size_t weg = 0; weg < 4 && weg < roh.size(); ++weg) {
      auto text = dekodiere(roh.substr(0, roh.size() - weg), kodierung);
      if (!text) continue;
      const auto zahl = static_cast<std::size_t>(std::count_if(text->begin(), text->end(), steuerzeichen));
      if (zahl > std::max<std::size_t>(2, text->size() / 100)) return std::nullopt;
      return Dekodiert{std::move(*text), kodierung};
    }
  }
  return std::nullopt;
}

std::string csv_trenner(std::u32string_view text) {
  const auto liste = zeilen(text);
  if (liste.size() < 2) return {};
  for (char32_t kandidat : {U',', U';', U'\t', U'|'}) {
    std::size_t erste = felder(liste.front(), kandidat);
    bool gleich = erste >= 2;
    for (const auto& z : liste) gleich = gleich && felder(z, kandidat) == erste;
    if (gleich) return std::string(1, static_cast<char>(kandidat));
  }
  return {};
}

bool ist_html(std::u32string_view text) {
  auto stueck = text.substr(0, 2048);
  while (!stueck.empty() && leerraum(stueck.front())) stueck.remove_prefix(1);
  std::string klein;
  for (char32_t c : stueck) klein += c < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '\x7f';
  return klein.starts_with("<!doctype html") || klein.find("<html") != std::string::npos ||
         (klein.find("<head") != std::string::npos && klein.find("<body") != std::string::npos);
}

}  // namespace quorvel::konverter::erkennung::teile
