#include "watch/feedback_schnellwahl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <utility>

namespace quorvel::feedback_schnellwahl {
namespace {

constexpr std::array<std::string_view, 3> KEIN_FEHLER = {"D-000", "D-100", "D-301"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> GRUPPE = {{
    {"D-303", "einfuegen"}, {"D-306", "einfuegen"}, {"D-307", "einfuegen"}, {"D-107", "einfuegen"},
    {"D-302", "ablage"},    {"D-101", "erkannt"},   {"D-102", "erkannt"},   {"D-305", "erkannt"},
    {"D-201", "erkannt"},   {"D-304", "erkannt"},   {"D-108", "erkannt"},   {"D-402", "langsam"},
    {"D-904", "langsam"},   {"D-602", "langsam"},   {"D-401", "erkennung"}, {"D-403", "erkennung"},
    {"D-404", "erkennung"}, {"D-405", "erkennung"}, {"D-606", "erkennung"}, {"D-601", "ki"},
    {"D-603", "ki"},        {"D-604", "ki"},        {"D-701", "abbruch"},   {"D-901", "abbruch"},
    {"D-902", "abbruch"},   {"D-903", "abbruch"},   {"D-905", "abbruch"},   {"D-906", "abbruch"},
}};

constexpr std::string_view MARKE = "diktat_ende:";

bool leer(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool wortzeichen(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool kein_fehler(std::string_view code) {
  return std::find(KEIN_FEHLER.begin(), KEIN_FEHLER.end(), code) != KEIN_FEHLER.end();
}

// The code of an end line after the marker at `p`: blanks, a field, blanks,
// a field, blanks, then "D-" and three digits ending a word.
std::optional<std::string> code_nach(std::string_view z, std::size_t p) {
  std::size_t i = p + MARKE.size();
  for (int feld = 0; feld < 3; ++feld) {
    const std::size_t a = i;
    while (i < z.size() && leer(z[i])) ++i;
    if (i == a) return std::nullopt;
    if (feld == 2) break;
    const std::size_t b = i;
    while (i < z.size() && !leer(z[i])) ++i;
    if (i == b) return std::nullopt;
  }
  if (z.substr(i, 2) != "D-" || i + 5 > z.size()) return std::nullopt;
  for (std::size_t d = i + 2; d < i + 5; ++d)
    if (!std::isdigit(static_cast<unsigned char>(z[d]))) return std::nullopt;
  if (i + 5 < z.size() && wortzeichen(z[i + 5])) return std::nullopt;
  return std::string(z.substr(i, 5));
}

}  // namespace

std::vector<std::string> codes_aus_protokoll(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text || text->empty()) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t ende = rest.find_first_of("\r\n");
    std::string_view zeile = rest.substr(0, ende);
    rest = ende == std::string_view::npos ? std::string_view() : rest.substr(ende + 1);
    if (zeile.find("zweiter Endzustand") != std::string_view::npos) continue;
    for (std::size_t p = zeile.find(MARKE); p != std::string_view::npos; p = zeile.find(MARKE, p + 1)) {
      if (auto code = code_nach(zeile, p)) {
        out.push_back(*code);
        break;
      }
    }
  }
  return out;
}

std::string gruppe(std::string_view code) {
  for (const auto& [c, g] : GRUPPE)
    if (c == code) return std::string(g);
  return UNBEKANNT;
}

std::vector<Knopf> wahl(const std::vector<std::string>& codes) {
  std::vector<Knopf> out;
  std::string gezeigt;
  const std::size_t n = codes.size();
  for (std::size_t i = n; i > n - std::min(n, FENSTER_LETZTER); --i) {
    const std::string& code = codes[i - 1];
    if (kein_fehler(code)) continue;
    gezeigt = gruppe(code);
    out.push_back({gezeigt, "letzter", code});
    break;
  }
  // Per group: its count, where it first occurred in the window, its
  // youngest code.
  struct Zahl {
    int anzahl = 0;
    std::size_t zuerst = 0;
    std::string juengster;
  };
  std::map<std::string, Zahl> gruppen;
  for (std::size_t i = n - std::min(n, FENSTER_HAEUFIG); i < n; ++i) {
    if (kein_fehler(codes[i])) continue;
    auto [it, neu] = gruppen.try_emplace(gruppe(codes[i]), Zahl{0, i, {}});
    ++it->second.anzahl;
    it->second.juengster = codes[i];
  }
  std::vector<std::pair<std::string, Zahl>> folge(gruppen.begin(), gruppen.end());
  std::sort(folge.begin(), folge.end(), [](const auto& a, const auto& b) {
    return a.second.anzahl != b.second.anzahl ? a.second.anzahl > b.second.anzahl : a.second.zuerst < b.second.zuerst;
  });
  for (const auto& [g, z] : folge) {
    if (z.anzahl < HAEUFIG_AB) break;
    if (g == gezeigt) continue;
    out.push_back({g, "haeufig", z.juengster});
    break;
  }
  if (out.empty()) out.push_back({SUPER, "allgemein", ""});
  out.push_back({IDEE, "allgemein", ""});
  if (out.size() > HOECHSTENS) out.resize(HOECHSTENS);
  return out;
}

std::vector<Knopf> wahl_aus_protokoll(const std::optional<std::string>& text) noexcept {
  try {
    return wahl(codes_aus_protokoll(text));
  } catch (...) {
    try {
      return wahl({});
    } catch (...) {
      return {};
    }
  }
}

std::string betreff(const std::string& satz, const std::string& code) {
  std::size_t a = 0, e = satz.size();
  while (a < e && std::isspace(static_cast<unsigned char>(satz[a]))) ++a;
  while (e > a && std::isspace(static_cast<unsigned char>(satz[e - 1]))) --e;
  if (a == e) return "";
  const std::string s = satz.substr(a, e - a);
  return code.empty() ? "[Schnellwahl: " + s + "]" : "[Schnellwahl: " + s + " \xc2\xb7 " + code + "]";
}

}  // namespace quorvel::feedback_schnellwahl
