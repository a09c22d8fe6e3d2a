#include "watch/absturz/gemeinsam.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/local_time.h"
#include "core/text/utf.h"

namespace quorvel::absturz::intern {
namespace {

// Reads the six numbers of "YYYY-MM-DD HH:MM:SS" exactly.
std::optional<std::tm> zerlegen(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  auto zahl = [&](std::size_t von, std::size_t n) -> int {
    int wert = 0;
    for (std::size_t i = von; i < von + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
      wert = wert * 10 + (t[i] - '0');
    }
    return wert;
  };
  std::tm tm{};
  int jahr = zahl(0, 4), monat = zahl(5, 2), tag = zahl(8, 2), h = zahl(11, 2), m = zahl(14, 2), s = zahl(17, 2);
  if (jahr < 1 || monat < 1 || monat > 12 || tag < 1 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 61) {
    return std::nullopt;
  }
  static const int TAGE[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool schalt = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
  if (tag > TAGE[monat - 1] + (monat == 2 && schalt ? 1 : 0)) return std::nullopt;
  tm.tm_year = jahr - 1900;
  tm.tm_mon = monat - 1;
  tm.tm_mday = tag;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

std::optional<std::string> lesen(const std::filesystem::path& pfad) noexcept {
  try {
    std::ifstream in(pfad, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream puffer;
    puffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text::to_utf8(text::from_utf8(puffer.str()));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> lokale_zeit(std::string_view text) noexcept {
  auto tm = zerlegen(text);
  if (!tm) return std::nullopt;
  std::time_t t = std::mktime(&*tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(t);
}

std::optional<double> utc_zeit(std::string_view text) noexcept {
  auto tm = zerlegen(text);
  if (!tm) return std::nullopt;
  return static_cast<double>(timegm(&*tm));
}

std::string getrimmt(std::string_view s) {
  auto leer = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string klein(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string letzte_komponente(std::string_view s) {
  std::size_t pos = s.find_last_of("\\/");
  if (pos == std::string_view::npos && s.size() >= 2 && s[1] == ':') pos = 1;
  return std::string(pos == std::string_view::npos ? s : s.substr(pos + 1));
}

double jetzt_s() noexcept {
  auto d = local_time::current().time_since_epoch();
  return std::chrono::duration<double>(d).count();
}

bool schalter(const char* name) noexcept {
  const char* wert = std::getenv(name);
  return wert != nullptr && std::string_view(wert) == "1";
}

}  // namespace quorvel::absturz::intern
