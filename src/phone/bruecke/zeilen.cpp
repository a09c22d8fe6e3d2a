#include "phone/bruecke/zeilen.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

namespace quorvel::handy::bruecke {
namespace {

using Json = nlohmann::ordered_json;

// A number, or a text holding one; none otherwise.
std::optional<double> als_zahl(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  const char* anfang = s.c_str();
  while (*anfang == ' ' || *anfang == '\t') ++anfang;
  if (*anfang == '\0') return std::nullopt;
  char* ende = nullptr;
  const double d = std::strtod(anfang, &ende);
  while (*ende == ' ' || *ende == '\t') ++ende;
  if (ende == anfang || *ende != '\0') return std::nullopt;
  return d;
}

std::string als_text(const Json& e, const char* feld) {
  const auto it = e.find(feld);
  if (it == e.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Seconds from a field that may hold seconds or milliseconds; 0 when absent
// or unreadable.
double sekunden(const Json& e, const char* feld) {
  const auto it = e.find(feld);
  if (it == e.end()) return 0.0;
  const auto d = als_zahl(*it);
  if (!d || !std::isfinite(*d)) return 0.0;
  return *d > 1e11 ? *d / 1000.0 : *d;
}

std::tm lokal(double ts) {
  const std::time_t t = static_cast<std::time_t>(std::floor(ts));
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

std::string format(const std::tm& tm, const char* muster) {
  char puffer[32];
  const std::size_t n = std::strftime(puffer, sizeof puffer, muster, &tm);
  return std::string(puffer, n);
}

// Noon keeps the difference whole across a daylight-saving change.
double mittag(std::tm tm) {
  tm.tm_hour = 12;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

// The first `n` characters (code points) of UTF-8 text.
std::string erste_zeichen(const std::string& s, std::size_t n) {
  std::size_t zeichen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && zeichen++ == n) return s.substr(0, i);
  }
  return s;
}

}  // namespace

std::string dauer_text(const Json& ms) {
  const auto d = als_zahl(ms);
  if (!d || !std::isfinite(*d)) return {};
  const double s = std::nearbyint(*d / 1000.0);
  const long long ganz = s < 0 ? 0 : static_cast<long long>(s);
  const long long rest = ganz % 60;
  return std::to_string(ganz / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string system_text(const Json& system) {
  static const std::map<std::string, std::string> TEXTE{
      {"android", "Android"}, {"ios", "iOS"}, {"web", "Browser"}, {"browser", "Browser"}};
  if (system.is_null() || (system.is_boolean() && !system.get<bool>())) return {};
  std::string s = system.is_string() ? system.get<std::string>() : system.dump();
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return {};
  s = s.substr(anfang, s.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
  std::string klein = s;
  for (char& c : klein) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const auto it = TEXTE.find(klein); it != TEXTE.end()) return it->second;
  return erste_zeichen(s, 20);
}

Json geraet_anzeige(const Json& g) {
  Json a = g.is_object() ? g : Json::object();
  a["name"] = als_text(a, "name");
  const std::string st = system_text(a.contains("system") ? a["system"] : Json());
  a["systemText"] = st;
  a["anzeige"] = st.empty() ? std::string(APP_NAME) : std::string(APP_NAME) + " \u00b7 " + st;
  return a;
}

Json zeile(const Json& e, double gesehen, double jetzt) {
  const double ts = sekunden(e, "erstellt");
  const std::tm tm = lokal(ts);
  const double an_roh = sekunden(e, "angekommen");
  const double an = an_roh > 0 ? an_roh : ts;
  const std::string st = als_text(e, "status");
  Json z = Json::object();
  z["id"] = als_text(e, "notiz_id");
  z["text"] = als_text(e, "text");
  z["ts"] = ts;
  z["zeit"] = format(tm, "%H:%M");
  z["tagKey"] = format(tm, "%Y-%m-%d");
  z["tagTage"] = static_cast<long long>(std::nearbyint((mittag(lokal(jetzt)) - mittag(tm)) / 86400.0));
  z["dauer"] = dauer_text(e.contains("dauer_ms") ? e["dauer_ms"] : Json());
  z["status"] = st == "fertig" || st == "fehler" ? st : std::string("wartet");
  z["fehler"] = als_text(e, "fehler_grund");
  z["geraet"] = als_text(e, "geraet_name");
  z["quelle"] = als_text(e, "quelle");
  z["an"] = an;
  z["neu"] = an > gesehen;
  return z;
}

}  // namespace quorvel::handy::bruecke
