#pragma once

#include <cstdint>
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

}  // namespace quorvel::testing
