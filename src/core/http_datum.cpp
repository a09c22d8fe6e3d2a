#include "core/http_datum.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::http_datum {
namespace {

constexpr std::array<std::string_view, 12> MONATE = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

struct Zone {
  std::string_view name;
  int minuten;
};
constexpr std::array<Zone, 13> ZONEN = {{{"gmt", 0},
                                         {"ut", 0},
                                         {"utc", 0},
                                         {"z", 0},
                                         {"est", -300},
                                         {"edt", -240},
                                         {"cst", -360},
                                         {"cdt", -300},
                                         {"mst", -420},
                                         {"mdt", -360},
                                         {"pst", -480},
                                         {"pdt", -420},
                                         {"uct", 0}}};

std::string klein(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The words of the text; commas and runs of blanks separate them, and a
// "DD-Mon-YY" date falls apart into its three pieces.
std::vector<std::string> woerter(std::string_view text) {
  std::vector<std::string> w;
  std::string aktuell;
  for (const char c : text) {
    const bool trenner = c == ' ' || c == '\t' || c == ',' || (c == '-' && !aktuell.empty());
    if (trenner) {
      if (!aktuell.empty()) w.push_back(std::move(aktuell));
      aktuell.clear();
    } else {
      aktuell.push_back(c);
    }
  }
  if (!aktuell.empty()) w.push_back(std::move(aktuell));
  return w;
}

std::optional<int> zahl(std::string_view s, std::size_t min_stellen, std::size_t max_stellen) {
  if (s.size() < min_stellen || s.size() > max_stellen) return std::nullopt;
  int n = 0;
  for (const char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<int> monat(std::string_view s) {
  const std::string k = klein(s);
  for (std::size_t i = 0; i < MONATE.size(); ++i) {
    if (k == MONATE[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

bool ist_wochentag(std::string_view s) {
  static constexpr std::array<std::string_view, 7> TAGE = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  const std::string k = klein(s);
  for (const auto t : TAGE) {
    if (k.starts_with(t)) return true;
  }
  return false;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t tage_seit_1970(std::int64_t j, int m, int t) {
  j -= m <= 2;
  const std::int64_t era = (j >= 0 ? j : j - 399) / 400;
  const std::int64_t yoe = j - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int monatslaenge(int j, int m) {
  static constexpr std::array<int, 12> L = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool schalt = (j % 4 == 0 && j % 100 != 0) || j % 400 == 0;
  return m == 2 && schalt ? 29 : L[static_cast<std::size_t>(m - 1)];
}

struct Uhrzeit {
  int h = 0, min = 0, s = 0;
};

std::optional<Uhrzeit> uhrzeit(std::string_view s) {
  Uhrzeit u;
  const auto p1 = s.find(':');
  if (p1 == std::string_view::npos) return std::nullopt;
  const auto p2 = s.find(':', p1 + 1);
  const auto h = zahl(s.substr(0, p1), 1, 2);
  const auto m = zahl(s.substr(p1 + 1, p2 == std::string_view::npos ? std::string_view::npos : p2 - p1 - 1), 2, 2);
  const auto sec = p2 == std::string_view::npos ? std::optional<int>(0) : zahl(s.substr(p2 + 1), 2, 2);
  if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 60) return std::nullopt;
  u.h = *h;
  u.min = *m;
  u.s = *sec;
  return u;
}

// The offset in minutes east of UTC; none for "-0000" and an unknown word.
struct ZonenWort {
  bool erkannt = false;
  std::optional<int> minuten;
};

ZonenWort zone(std::string_view s) {
  if (s.size() == 5 && (s[0] == '+' || s[0] == '-')) {
    const auto hh = zahl(s.substr(1, 2), 2, 2);
    const auto mm = zahl(s.substr(3, 2), 2, 2);
    if (!hh || !mm || *mm > 59) return {};
    const int m = *hh * 60 + *mm;
    if (s[0] == '-' && m == 0) return {true, std::nullopt};
    return {true, s[0] == '-' ? -m : m};
  }
  const std::string k = klein(s);
  for (const auto& z : ZONEN) {
    if (k == z.name) return {true, z.minuten};
  }
  return {};
}

}  // namespace

std::optional<Zeitpunkt> lesen(std::string_view text) {
  std::vector<std::string> w = woerter(text);
  if (!w.empty() && ist_wochentag(w.front()) && !monat(w.front())) w.erase(w.begin());
  if (w.size() < 4) return std::nullopt;
  const bool asctime = monat(w[0]).has_value();
  // asctime: Mon DD HH:MM:SS YYYY; the others: DD Mon YY(YY) HH:MM:SS
  const int tag = zahl(w[asctime ? 1 : 0], 1, 2).value_or(0);
  const int mon = monat(w[asctime ? 0 : 1]).value_or(0);
  const std::string& jahr_text = w[asctime ? 3 : 2];
  int jahr = jahr_text.size() == 3 ? 0 : zahl(jahr_text, asctime ? 4 : 2, 4).value_or(0);
  if (jahr_text.size() == 2) jahr += jahr < 70 ? 2000 : 1900;
  const std::optional<Uhrzeit> zeit = uhrzeit(w[asctime ? 2 : 3]);
  if (!zeit || jahr == 0 || mon == 0 || tag < 1 || tag > monatslaenge(jahr, mon)) return std::nullopt;
  const std::size_t rest = 4;
  ZonenWort zw;
  if (rest < w.size()) {
    zw = zone(w[rest]);
    if (!zw.erkannt || rest + 1 != w.size()) return std::nullopt;
  }
  Zeitpunkt z;
  z.mit_zone = zw.minuten.has_value();
  z.sekunden = static_cast<double>(tage_seit_1970(jahr, mon, tag) * 86400 + zeit->h * 3600 + zeit->min * 60 +
                                   zeit->s - zw.minuten.value_or(0) * 60);
  return z;
}

}  // namespace quorvel::http_datum
