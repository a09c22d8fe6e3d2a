#include "notes/bruecke/notiz_satz.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace typen = sprachnotizen::typen;

struct Teile {
  int jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0, sekunde = 0;
  std::optional<long> versatz_s;  // seconds east of UTC
};

bool ziffern(std::string_view s, std::size_t pos, std::size_t n, int& wert) {
  if (pos + n > s.size()) return false;
  wert = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    wert = wert * 10 + (s[i] - '0');
  }
  return true;
}

bool versatz_lesen(std::string_view s, std::size_t pos, Teile& t) {
  if (pos == s.size()) return true;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    t.versatz_s = 0;
    return pos + 1 == s.size();
  }
  if (s[pos] != '+' && s[pos] != '-') return false;
  int h = 0, m = 0;
  if (!ziffern(s, pos + 1, 2, h)) return false;
  std::size_t nach = pos + 3;
  if (nach < s.size() && s[nach] == ':') ++nach;
  if (nach < s.size()) {
    if (!ziffern(s, nach, 2, m)) return false;
    nach += 2;
  }
  if (nach != s.size() || h > 23 || m > 59) return false;
  t.versatz_s = (s[pos] == '-' ? -1L : 1L) * (h * 3600L + m * 60L);
  return true;
}

std::optional<Teile> lesen(std::string_view s) {
  Teile t;
  if (!ziffern(s, 0, 4, t.jahr) || s.size() < 10 || s[4] != '-' || !ziffern(s, 5, 2, t.monat) || s[7] != '-' ||
      !ziffern(s, 8, 2, t.tag))
    return std::nullopt;
  std::size_t pos = 10;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
    if (!ziffern(s, pos + 1, 2, t.stunde) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !ziffern(s, pos + 4, 2, t.minute))
      return std::nullopt;
    pos += 6;
    if (pos < s.size() && s[pos] == ':') {
      if (!ziffern(s, pos + 1, 2, t.sekunde)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        const std::size_t anfang = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos == anfang) return std::nullopt;
      }
    }
  }
  if (!versatz_lesen(s, pos, t)) return std::nullopt;
  if (t.monat < 1 || t.monat > 12 || t.tag < 1 || t.tag > 31 || t.stunde > 23 || t.minute > 59 || t.sekunde > 60)
    return std::nullopt;
  return t;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long tage_seit_1970(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long tagnummer(const std::tm& tm) {
  return tage_seit_1970(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

}  // namespace

Zeitpunkt zeit(const std::string& iso, std::optional<std::time_t> heute) noexcept {
  try {
    const auto t = lesen(iso);
    if (!t) return {};
    std::tm tm{};
    tm.tm_year = t->jahr - 1900;
    tm.tm_mon = t->monat - 1;
    tm.tm_mday = t->tag;
    tm.tm_hour = t->stunde;
    tm.tm_min = t->minute;
    tm.tm_sec = t->sekunde;
    std::time_t ts = 0;
    std::tm lokal{};
    if (t->versatz_s) {
      ts = ::timegm(&tm) - *t->versatz_s;
      if (!::localtime_r(&ts, &lokal)) return {};
    } else {
      tm.tm_isdst = -1;
      lokal = tm;
      ts = std::mktime(&lokal);
      if (ts == static_cast<std::time_t>(-1) && !(lokal.tm_year == 69 && lokal.tm_mon == 11 && lokal.tm_mday == 31))
        return {};
    }
    const std::time_t jetzt = heute.value_or(std::time(nullptr));
    std::tm heute_tm{};
    if (!::localtime_r(&jetzt, &heute_tm)) return {};
    char uhr[8];
    std::snprintf(uhr, sizeof uhr, "%02d:%02d", lokal.tm_hour % 100, lokal.tm_min % 100);
    return {static_cast<long long>(ts), std::max(0LL, tagnummer(heute_tm) - tagnummer(lokal)), uhr};
  } catch (...) {
    return {};
  }
}

nlohmann::ordered_json notiz_als_dict(const typen::Notiz& n, std::optional<std::time_t> heute) {
  const int prio = static_cast<int>(n.prioritaet);
  if (prio < 1 || prio > 3) throw std::invalid_argument("Notiz ohne gültige Priorität");
  const Zeitpunkt z = zeit(n.erstellt, heute);
  return {{"id", n.id},
          {"titel", n.titel},
          {"text", n.text},
          {"prio", prio},
          {"erledigt", n.status == typen::Status::ERLEDIGT},
          {"quelle", std::string(typen::wert(n.quelle))},
          {"erstellt", n.erstellt},
          {"ts", z.ts},
          {"tage", z.tage},
          {"uhr", z.uhr},
          {"lesbar", n.lesbar}};
}

void sortieren(std::vector<nlohmann::ordered_json>& liste) {
  std::stable_sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) {
    const int pa = a.value("prio", 2), pb = b.value("prio", 2);
    if (pa != pb) return pa < pb;
    const std::string ea = a.value("erstellt", ""), eb = b.value("erstellt", "");
    if (ea != eb) return ea > eb;
    return a.value("id", "") < b.value("id", "");
  });
}

}  // namespace quorvel::sprachnotizen_bruecke
