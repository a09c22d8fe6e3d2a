#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The limits the native starter puts on a hand-over description and its
// picture, as a reader of the tests: whatever the program writes must pass
// them, or the starter would not use the hand-over at all. The empty text
// when both are accepted, else the first reason.
namespace quorvel::testing {

namespace grenzen_detail {

// Optional blanks, optional "-", up to 15 integer digits, optional "." with
// fraction digits, at most 24 digits, optional blanks.
inline std::optional<double> zahl(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string form;
  if (i < s.size() && s[i] == '-') form += s[i++];
  int ganz = 0, alle = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') form += s[i++], ++ganz, ++alle;
  if (i < s.size() && s[i] == '.') {
    form += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') form += s[i++], ++alle;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size() || alle == 0 || ganz > 15 || alle > 24) return std::nullopt;
  return std::stod(form);
}

inline std::optional<std::vector<double>> zahlen(const std::string& s, std::size_t anzahl) {
  std::vector<double> aus;
  std::size_t anfang = 0;
  for (;;) {
    const std::size_t komma = s.find(',', anfang);
    const auto z = zahl(s.substr(anfang, komma == std::string::npos ? std::string::npos : komma - anfang));
    if (!z) return std::nullopt;
    aus.push_back(*z);
    if (komma == std::string::npos) break;
    anfang = komma + 1;
  }
  if (aus.size() != anzahl) return std::nullopt;
  return aus;
}

inline std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace grenzen_detail

// `paare` as the program's reader gives them (`lesen`), `groesse` the text
// file's bytes, `bmp` the picture's bytes.
inline std::string starter_lehnt_ab(const std::map<std::string, std::string>& paare, std::size_t groesse,
                                    const std::string& bmp) {
  using namespace grenzen_detail;
  if (groesse < 8 || groesse > 65536) return "file size";
  auto wert = [&](const char* key) -> std::optional<std::string> {
    const auto it = paare.find(key);
    if (it == paare.end()) return std::nullopt;
    return it->second;
  };
  const auto bild = wert("bild");
  if (!bild || bild->empty()) return "bild";
  const auto fenster = wert("fenster") ? zahlen(*wert("fenster"), 4) : std::nullopt;
  const auto ring = wert("ring") ? zahlen(*wert("ring"), 3) : std::nullopt;
  if (!fenster) return "fenster";
  if (!ring) return "ring";
  const auto b = static_cast<long long>((*fenster)[2]), h = static_cast<long long>((*fenster)[3]);
  if (b < 200 || b > 16384 || h < 160 || h > 16384) return "window size";
  const auto& r = *ring;
  if (r[2] < 8 || r[2] > 2000 || r[0] < 0 || r[0] > b || r[1] < 0 || r[1] > h) return "ring";
  // Every other number must at least parse to count; one that does not is
  // dropped by the starter, which the program never means to happen.
  for (const auto& [key, anzahl] : std::map<std::string, std::size_t>{
           {"satz", 4}, {"kreuz", 4}, {"ringzeit", 1}, {"satz_px", 1}, {"dpi", 1}, {"ring_daza", 1},
           {"ecken", 1}, {"app", 1}, {"schluss", 1}, {"ringzeit_tick", 1}}) {
    if (const auto w = wert(key.c_str()); w && !zahlen(*w, anzahl)) return key + " does not parse";
  }
  for (const char* key : {"satz_farbe", "grund"}) {
    const auto w = wert(key);
    if (!w || w->size() != 7 || (*w)[0] != '#' ||
        w->find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
      return std::string(key) + " is no colour";
    }
  }
  if (bmp.size() < 54 || bmp.substr(0, 2) != "BM") return "picture signature";
  const std::uint32_t offset = u32(bmp, 10), info = u32(bmp, 14);
  const auto breite = static_cast<std::int32_t>(u32(bmp, 18)), hoehe = static_cast<std::int32_t>(u32(bmp, 22));
  const std::uint32_t ebenen_bits = u32(bmp, 26), kompression = u32(bmp, 30);
  if (info < 40 || (ebenen_bits & 0xffff) != 1 || (ebenen_bits >> 16) != 32 || (kompression != 0 && kompression != 3)) {
    return "picture header";
  }
  if (breite != b || (hoehe != h && hoehe != -h)) return "picture size";
  if (bmp.size() < offset + static_cast<std::uint64_t>(b) * static_cast<std::uint64_t>(h) * 4) return "picture length";
  return "";
}

// What the starter makes of a hand-over description on disk, read by its
// own rules (strict UTF-8, a leading byte-order mark skipped, lines split at
// LF with trailing CR and blanks removed) together with the picture the
// description names.
struct StarterSicht {
  std::string abgelehnt;                      // empty: the hand-over is used
  std::vector<std::string> verworfen;         // values it drops or cuts
  std::map<std::string, std::string> paare;   // the lines as it read them
};

namespace grenzen_detail {

inline std::string datei(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF;
// the UTF-16 length of valid text, or none.
inline std::optional<std::size_t> utf16_laenge(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t laenge;
    std::uint32_t wert;
    if (c < 0x80) laenge = 1, wert = c;
    else if ((c & 0xE0) == 0xC0) laenge = 2, wert = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) laenge = 3, wert = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) laenge = 4, wert = c & 0x07;
    else return std::nullopt;
    if (i + laenge > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < laenge; ++k) {
      const auto f = static_cast<unsigned char>(s[i + k]);
      if ((f & 0xC0) != 0x80) return std::nullopt;
      wert = (wert << 6) | (f & 0x3F);
    }
    constexpr std::uint32_t kleinste[] = {0, 0, 0x80, 0x800, 0x10000};
    if (wert < kleinste[laenge] || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return std::nullopt;
    n += wert >= 0x10000 ? 2 : 1;
    i += laenge;
  }
  return n;
}

}  // namespace grenzen_detail

inline StarterSicht starter_liest(const std::filesystem::path& beschreibung) {
  using namespace grenzen_detail;
  StarterSicht sicht;
  std::string text = datei(beschreibung);
  const std::size_t groesse = text.size();
  if (groesse < 8 || groesse > 65536) {
    sicht.abgelehnt = "file size";
    return sicht;
  }
  if (!utf16_laenge(text)) {
    sicht.abgelehnt = "not UTF-8";
    return sicht;
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (std::size_t anfang = 0; anfang <= text.size();) {
    std::size_t ende = text.find('\n', anfang);
    if (ende == std::string::npos) ende = text.size();
    std::string zeile = text.substr(anfang, ende - anfang);
    while (!zeile.empty() && (zeile.back() == '\r' || zeile.back() == ' ')) zeile.pop_back();
    if (const auto gleich = zeile.find('='); gleich != std::string::npos) {
      sicht.paare[zeile.substr(0, gleich)] = zeile.substr(gleich + 1);
    }
    anfang = ende + 1;
  }
  const auto bild = sicht.paare.find("bild");
  const std::string bmp = bild == sicht.paare.end() || bild->second.empty() ? std::string() : datei(bild->second);
  sicht.abgelehnt = starter_lehnt_ab(sicht.paare, groesse, bmp);
  if (!sicht.abgelehnt.empty()) return sicht;

  // What the starter drops or cuts while it still uses the hand-over.
  const auto& p = sicht.paare;
  const auto eine = [&](const char* key) -> std::optional<double> {
    const auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    const auto z = zahlen(it->second, 1);
    return z ? std::optional<double>((*z)[0]) : std::nullopt;
  };
  const auto fenster = *zahlen(p.at("fenster"), 4);
  const auto b = static_cast<long long>(fenster[2]), h = static_cast<long long>(fenster[3]);
  if (const auto dpi = eine("dpi"); !dpi || static_cast<long long>(*dpi) < 72 || static_cast<long long>(*dpi) > 480) {
    sicht.verworfen.emplace_back("dpi");
  }
  if (const auto px = eine("satz_px"); !px || *px < 6 || *px > 200) sicht.verworfen.emplace_back("satz_px");
  if (const auto it = p.find("satz"); it != p.end()) {
    const auto z = zahlen(it->second, 4);
    bool gilt = false;
    if (z) {
      const auto x = static_cast<long long>((*z)[0]), y = static_cast<long long>((*z)[1]);
      const auto sb = static_cast<long long>((*z)[2]), sh = static_cast<long long>((*z)[3]);
      gilt = sb >= 20 && sh >= 8 && x >= 0 && y >= 0 && x + sb <= b && y + sh <= h;
    }
    if (!gilt) sicht.verworfen.emplace_back("satz");
  } else {
    sicht.verworfen.emplace_back("satz");
  }
  if (const auto it = p.find("kreuz"); it != p.end()) {
    const auto z = zahlen(it->second, 4);
    if (!z || static_cast<long long>((*z)[2]) < 1 || static_cast<long long>((*z)[3]) < 1) {
      sicht.verworfen.emplace_back("kreuz");
    }
  }
  for (const auto& [key, grenze] : std::map<std::string, std::size_t>{
           {"satz_text", 319}, {"satz_neustart", 319}, {"bild", 1039}}) {
    const auto it = p.find(key);
    if (it != p.end() && utf16_laenge(it->second).value_or(0) > grenze) sicht.verworfen.push_back(key + " cut");
  }
  return sicht;
}

}  // namespace quorvel::testing
