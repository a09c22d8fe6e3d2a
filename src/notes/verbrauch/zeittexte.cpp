#include "notes/verbrauch/zeittexte.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

constexpr std::array<const char*, 7> TAGE{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

std::string zwei(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string hh_mm(const std::tm& t) { return zwei(t.tm_hour) + ":" + zwei(t.tm_min); }
std::string dd_mm(const std::tm& t) { return zwei(t.tm_mday) + "." + zwei(t.tm_mon + 1) + "."; }
// tm_wday counts from Sunday.
const char* wochentag(const std::tm& t) { return TAGE[static_cast<std::size_t>((t.tm_wday + 6) % 7)]; }

bool gleicher_tag(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The calendar day before, without the clock: no daylight-saving change can
// move it.
std::tm tag_davor(const std::tm& t) {
  std::tm d{};
  d.tm_year = t.tm_year;
  d.tm_mon = t.tm_mon;
  d.tm_mday = t.tm_mday - 1;
  const std::time_t utc = ::timegm(&d);
  std::tm r{};
  ::gmtime_r(&utc, &r);
  return r;
}

}  // namespace

namespace intern {

std::tm lokal(double unix) {
  const auto sekunden = static_cast<std::time_t>(std::floor(unix));
  std::tm t{};
  ::localtime_r(&sekunden, &t);
  return t;
}

std::string zeitmarke(double unix, double spanne, double breite, bool abschnitt) {
  const std::tm t = lokal(unix);
  if (spanne <= 172800.0) return std::string(wochentag(t)) + " " + hh_mm(t);
  if (spanne <= 3456000.0) {
    std::string text = std::string(wochentag(t)) + " " + dd_mm(t);
    if (abschnitt && breite < 86400.0) text += " " + hh_mm(t);
    return text;
  }
  return dd_mm(t) + std::to_string(t.tm_year + 1900);
}

}  // namespace intern

std::string uhrzeit(double unix, bool mit_s) {
  const std::tm t = intern::lokal(unix);
  return mit_s ? hh_mm(t) + ":" + zwei(t.tm_sec) : hh_mm(t);
}

std::string wann(double unix, double jetzt) {
  const std::tm t = intern::lokal(unix);
  const std::tm j = intern::lokal(jetzt);
  if (gleicher_tag(t, j)) return "Heute " + hh_mm(t);
  if (gleicher_tag(t, tag_davor(j))) return "Gestern " + hh_mm(t);
  return dd_mm(t) + " " + hh_mm(t);
}

}  // namespace quorvel::sprachnotizen::verbrauch
