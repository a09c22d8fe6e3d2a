#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "files/konverter/dokumente/dokumente.h"
#include "files/konverter/fehler.h"
#include "files/konverter/tabellen/tabellen.h"

#include <algorithm>
#include <map>
#include <optional>

namespace quorvel::konverter::tabellen {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t PROBE = 8192;
constexpr std::size_t MAX_FELD = 10000000;
constexpr char KANDIDATEN[] = {',', ';', '\t', '|'};

bool kandidat(char32_t c) { return c == U',' || c == U';' || c == U'\t' || c == U'|'; }

// First pass: delimiters beside quoted stretches, in four shapes tried in
// order; a stretch that runs too long for the matcher counts as none.
std::optional<char> mit_anfuehrung(const std::u32string& probe) {
  const std::u32string trenn = U"[^\\p{L}\\p{N}_\\n\"']";
  const std::u32string formen[] = {
      U"(?P<d>" + trenn + U") ?([\"']).*?\\2(?P=d)",
      U"(?:^|\\n)([\"']).*?\\1(?P<d>" + trenn + U") ?",
      U"(?P<d>" + trenn + U") ?([\"']).*?\\2(?:$|\\n)",
      U"(?:^|\\n)([\"']).*?\\1(?:$|\\n)",
  };
  for (std::size_t f = 0; f < 4; ++f) {
    std::vector<text::Match> treffer;
    try {
      // No multiline flag: "^" and "$" are the sample's ends, line starts
      // come through the explicit line feeds.
      const text::Regex r(formen[f], text::RegexOptions{false, false, true, false, 1000000, 10000});
      treffer = r.find_all(probe);
    } catch (const text::RegexError&) {
      continue;
    }
    if (treffer.empty()) continue;
    std::vector<std::pair<char, int>> zaehlung;
    if (f < 3) {
      const std::size_t gruppe = f == 1 ? 2 : 1;
      for (const auto& m : treffer) {
        if (!m.matched(gruppe) || m.str(gruppe).size() != 1 || !kandidat(m.str(gruppe)[0])) continue;
        const char c = static_cast<char>(m.str(gruppe)[0]);
        auto it = std::find_if(zaehlung.begin(), zaehlung.end(), [c](const auto& p) { return p.first == c; });
        if (it == zaehlung.end()) {
          zaehlung.emplace_back(c, 1);
        } else {
          ++it->second;
        }
      }
    }
    if (zaehlung.empty()) return std::nullopt;
    return std::max_element(zaehlung.begin(), zaehlung.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  }
  return std::nullopt;
}

// Second pass: the delimiter that occurs equally often in most lines.
std::optional<char> gleichmaessig(const std::string& probe) {
  std::vector<std::string> zeilen;
  for (std::size_t von = 0; von <= probe.size();) {
    const auto lf = probe.find('\n', von);
    const std::string z = probe.substr(von, lf == std::string::npos ? std::string::npos : lf - von);
    if (!z.empty()) zeilen.push_back(z);
    if (lf == std::string::npos) break;
    von = lf + 1;
  }
  const std::size_t stueck = std::min<std::size_t>(10, zeilen.size());
  // Per candidate: counts in first-seen order with their tallies.
  std::map<char, std::vector<std::pair<std::int64_t, std::int64_t>>> haeufig;
  std::vector<char> gewaehlt;
  for (std::size_t start = 0, iteration = 1; start < zeilen.size(); start += stueck, ++iteration) {
    for (std::size_t i = start; i < std::min(zeilen.size(), start + stueck); ++i) {
      for (char c : KANDIDATEN) {
        const auto n = static_cast<std::int64_t>(std::count(zeilen[i].begin(), zeilen[i].end(), c));
        auto& v = haeufig[c];
        auto it = std::find_if(v.begin(), v.end(), [n](const auto& p) { return p.first == n; });
        if (it == v.end()) {
          v.emplace_back(n, 1);
        } else {
          ++it->second;
        }
      }
    }
    std::vector<std::pair<char, std::pair<std::int64_t, std::int64_t>>> modi;
    for (char c : KANDIDATEN) {
      const auto& v = haeufig[c];
      if (v.size() == 1 && v[0].first == 0) continue;
      auto m = *std::max_element(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      std::int64_t andere = 0;
      for (const auto& p : v) andere += p.first == m.first ? 0 : p.second;
      modi.emplace_back(c, std::make_pair(m.first, m.second - andere));
    }
    const double gesamt = static_cast<double>(std::min(stueck * iteration, zeilen.size()));
    for (int stufe = 100; gewaehlt.empty() && stufe >= 90; --stufe) {
      for (const auto& [c, m] : modi) {
        if (m.first > 0 && m.second > 0 && static_cast<double>(m.second) / gesamt >= stufe / 100.0) gewaehlt.push_back(c);
      }
    }
    if (gewaehlt.size() == 1) return gewaehlt.front();
  }
  for (char c : {',', '\t', ';'}) {
    if (std::find(gewaehlt.begin(), gewaehlt.end(), c) != gewaehlt.end()) return c;
  }
  return std::nullopt;
}

}  // namespace

char csv_trenner(std::string_view text_utf8) {
  // Only the sample is decoded: the whole text as code points would take
  // four times its size.
  std::u32string u = text::from_utf8(text::utf8_prefix(text_utf8, PROBE));
  const std::string probe = text::to_utf8(u);
  if (auto d = mit_anfuehrung(u)) return *d;
  if (auto d = gleichmaessig(probe)) return *d;
  const auto n = [&](char c) { return std::count(probe.begin(), probe.end(), c); };
  if (n(';') > n(',')) return ';';
  if (n('\t') > n(',')) return '\t';
  return ',';
}

Zeilen lies_csv(const fs::path& pfad) {
  const std::string text = dokumente::text_lesen(pfad);
  const char trenner = csv_trenner(text);
  Zeilen zeilen;
  std::vector<std::string> zeile;
  std::string feld;
  std::size_t zeichen = 0;
  bool in_zeile = false, zitat = false, war_zitat = false;
  auto feld_ende = [&] {
    zeile.push_back(std::move(feld));
    feld.clear();
    zeichen = 0;
    war_zitat = false;
  };
  auto dazu = [&](char c) {
    feld += c;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++zeichen > MAX_FELD) {
      throw std::length_error("csv: field larger than field limit (10000000)");
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (zitat) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          dazu('"');
          ++i;
        } else {
          zitat = false;
        }
      } else {
        dazu(c);
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (in_zeile) {
        feld_ende();
        zeilen.push_back(std::move(zeile));
      } else {
        zeilen.emplace_back();
      }
      zeile.clear();
      in_zeile = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    in_zeile = true;
    if (c == trenner) {
      feld_ende();
    } else if (c == '"' && feld.empty() && !war_zitat) {
      zitat = war_zitat = true;
    } else {
      dazu(c);
    }
  }
  if (in_zeile || zitat) {
    feld_ende();
    zeilen.push_back(std::move(zeile));
  }
  if (zeilen.empty()) {
    throw fehler::KonverterFehler(T("konv.m.tabelleLeer", "Die Tabelle ist leer."), "", "K-LEER");
  }
  return zeilen;
}

namespace {

// A plain number, which a spreadsheet shows as it is whatever its sign.
bool reine_zahl(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t von = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == von) return false;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    const std::size_t nach = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == nach) return false;
  }
  return i == s.size();
}

}  // namespace

std::string csv_zelle(const std::string& roh) {
  std::string z = roh;
  // A spreadsheet program runs a cell that begins like a formula: such text
  // is written in the usual safe form, behind an apostrophe.
  if (!z.empty() && std::string_view("=+-@\t\r").find(z[0]) != std::string_view::npos && !reine_zahl(z)) z = "'" + z;
  if (z.find_first_of(";\"\r\n") == std::string::npos) return z;
  std::string aus = "\"";
  for (char c : z) {
    if (c == '"') aus += '"';
    aus += c;
  }
  return aus + "\"";
}

void schreibe_csv(const Zeilen& zeilen, const fs::path& pfad) {
  std::string aus;
  for (const auto& z : zeilen) {
    if (z.size() == 1 && z[0].empty()) {
      aus += "\"\"";
    } else {
      for (std::size_t i = 0; i < z.size(); ++i) aus += (i ? ";" : "") + csv_zelle(z[i]);
    }
    aus += "\r\n";
  }
  dokumente::_schreibe(pfad, aus, true);
}

}  // namespace quorvel::konverter::tabellen
