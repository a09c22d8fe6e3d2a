#include "files/abschrift/namen.h"

#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <tuple>

namespace quorvel::abschrift::namen {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

const text::Regex& muster(int nr) {
  static const text::Regex WA_KURZ(U"^(?:PTT|AUD|VID|IMG)-([0-9]{4})([0-9]{2})([0-9]{2})-WA([0-9]{1,6})",
                                   text::RegexOptions{.caseless = true});
  static const text::Regex WA_LANG(
      text::perl_pattern(U"WhatsApp\\s+(?:Audio|Ptt|Video|Voice)[^0-9]*?([0-9]{4})-([0-9]{2})-([0-9]{2})\\s+(?:at|um)"
                         U"\\s+([0-9]{1,2})[.:]([0-9]{2})[.:]([0-9]{2})"),
      text::RegexOptions{.caseless = true});
  static const text::Regex TELEGRAM(U"@([0-9]{2})-([0-9]{2})-([0-9]{4})_([0-9]{2})-([0-9]{2})-([0-9]{2})");
  static const text::Regex ISO(
      U"(?<![0-9])([0-9]{4})[-_.]([0-9]{2})[-_.]([0-9]{2})[ T_.-]([0-9]{1,2})[-.:]([0-9]{2})[-.:]([0-9]{2})(?![0-9])");
  static const text::Regex DICHT(
      U"(?<![0-9])(20[0-9]{2})([0-9]{2})([0-9]{2})[_-]?([0-9]{2})([0-9]{2})([0-9]{2})(?![0-9])");
  static const text::Regex* alle[] = {&WA_KURZ, &WA_LANG, &TELEGRAM, &ISO, &DICHT};
  return *alle[nr];
}

long long zahl(std::u32string_view s) {
  long long v = 0;
  for (char32_t c : s) v = v * 10 + (c - U'0');
  return v;
}

std::optional<LokaleZeit> datum(long long j, long long m, long long t, long long h = 0, long long mi = 0,
                                long long s = 0) {
  if (j < 1 || j > 9999 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
  const chr::year_month_day ymd{chr::year(static_cast<int>(j)), chr::month(static_cast<unsigned>(m)),
                                chr::day(static_cast<unsigned>(t))};
  if (m < 1 || m > 12 || t < 1 || !ymd.ok()) return std::nullopt;
  return LokaleZeit(chr::local_days(ymd)) + chr::hours(h) + chr::minutes(mi) + chr::seconds(s);
}

// Six groups in the order the pattern writes them, read as a date and time.
std::optional<LokaleZeit> aus_gruppen(const text::Match& m, const int (&reihe)[6]) {
  long long g[6];
  for (int i = 0; i < 6; ++i) g[i] = zahl(m.str(static_cast<std::size_t>(reihe[i])));
  return datum(g[0], g[1], g[2], g[3], g[4], g[5]);
}

chr::local_days tag_von(LokaleZeit z) { return chr::floor<chr::days>(z); }

}  // namespace

LokaleZeit mtime(const fs::path& pfad) {
  std::time_t sek = 0;
  long long mikro = 0;
  std::error_code ec;
  const auto t = fs::last_write_time(pfad, ec);
  if (!ec) {
    const auto us = chr::duration_cast<chr::microseconds>(chr::file_clock::to_sys(t).time_since_epoch()).count();
    sek = static_cast<std::time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
    mikro = us - static_cast<long long>(sek) * 1000000;
  }
  std::tm lokal{};
  if (!localtime_r(&sek, &lokal)) {
    sek = 0;
    mikro = 0;
    localtime_r(&sek, &lokal);
  }
  const auto z = datum(lokal.tm_year + 1900LL, lokal.tm_mon + 1LL, lokal.tm_mday, lokal.tm_hour, lokal.tm_min,
                       std::min(lokal.tm_sec, 59));
  return z ? *z + chr::microseconds(mikro) : LokaleZeit{};
}

std::time_t als_time_t(LokaleZeit zeit) {
  const auto tage = chr::floor<chr::days>(zeit);
  const chr::year_month_day ymd(tage);
  const chr::hh_mm_ss hms(chr::floor<chr::seconds>(zeit - tage));
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

Dateizeit zeitstempel(const fs::path& pfad) {
  const std::u32string name = text::from_utf8(pfad.stem().string());
  if (const auto m = muster(0).match(name)) {
    if (const auto tag = datum(zahl(m->str(1)), zahl(m->str(2)), zahl(m->str(3)))) {
      const long long nummer = zahl(m->str(4));
      const LokaleZeit datei = mtime(pfad);
      if (tag_von(datei) == tag_von(*tag)) return {pfad, datei, true, nummer, "whatsapp"};
      return {pfad, *tag, false, nummer, "whatsapp"};
    }
  }
  struct Art {
    int muster;
    int reihe[6];
    const char* quelle;
  };
  static constexpr Art arten[] = {{1, {1, 2, 3, 4, 5, 6}, "whatsapp"},
                                  {2, {3, 2, 1, 4, 5, 6}, "telegram"},
                                  {3, {1, 2, 3, 4, 5, 6}, "name"},
                                  {4, {1, 2, 3, 4, 5, 6}, "name"}};
  for (const Art& a : arten) {
    if (const auto m = muster(a.muster).search(name)) {
      if (const auto z = aus_gruppen(*m, a.reihe)) return {pfad, *z, true, 0, a.quelle};
    }
  }
  return {pfad, mtime(pfad), true, 0, "dateizeit"};
}

std::vector<Dateizeit> sortiere(const std::vector<fs::path>& pfade) {
  std::vector<Dateizeit> z;
  z.reserve(pfade.size());
  for (const auto& p : pfade) z.push_back(zeitstempel(p));
  const bool nur_kurz = !z.empty() && std::all_of(z.begin(), z.end(), [](const Dateizeit& d) {
    return d.quelle == "whatsapp" && d.nummer != 0;
  });
  const auto schluessel = [nur_kurz](const Dateizeit& d) {
    const LokaleZeit zeit = nur_kurz ? LokaleZeit(tag_von(d.zeit)) : d.zeit;
    return std::make_tuple(zeit, d.nummer, text::from_utf8(text::lower_utf8(d.pfad.filename().string())));
  };
  std::stable_sort(z.begin(), z.end(), [&](const Dateizeit& a, const Dateizeit& b) { return schluessel(a) < schluessel(b); });
  return z;
}

}  // namespace quorvel::abschrift::namen
