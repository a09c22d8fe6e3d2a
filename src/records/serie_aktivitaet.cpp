#include "records/serie_aktivitaet.h"

#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "core/json_wert.h"
#include "platform/backend.h"
#include "platform/registry.h"
#include "records/serie_windows_zonen.h"

namespace quorvel::serie_aktivitaet {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* ZONEN_SCHLUESSEL = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";
constexpr double KURZ_VOR_ENDE = 0.000001;

// Runs of letters and digits after full case folding.
std::set<std::string> tokens(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.foldCase();
  std::set<std::string> out;
  icu::UnicodeString lauf;
  auto abschliessen = [&] {
    if (lauf.isEmpty()) return;
    std::string s;
    lauf.toUTF8String(s);
    out.insert(std::move(s));
    lauf.remove();
  };
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
      lauf.append(c);
    } else {
      abschliessen();
    }
  }
  abschliessen();
  return out;
}

std::string text_von(const Json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (!json_wert::wahr(wert)) return {};
  return json_wert::als_text(wert);
}

bool lokaler_tag(double stamp, std::string& tag, int* offset = nullptr) {
  if (!std::isfinite(stamp) || std::fabs(stamp) > 253402300799.0) return false;
  const auto t = static_cast<std::time_t>(std::floor(stamp));
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return false;
  char puffer[16];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &tm);
  tag = puffer;
  if (offset) *offset = static_cast<int>(tm.tm_gmtoff / 60);
  return true;
}

}  // namespace

std::optional<double> _number(const Json& wert) {
  if (wert.is_boolean()) return std::nullopt;
  if (wert.is_number()) {
    const double x = wert.get<double>();
    return std::isfinite(x) ? std::optional(x) : std::nullopt;
  }
  if (wert.is_string()) {
    const std::string& t = wert.get_ref<const std::string&>();
    if (t.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return std::nullopt;
    const auto z = json_wert::als_zahl(wert);
    return z && std::isfinite(*z) ? z : std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The system's zone (TZ, else /etc/localtime) by its Windows name, as the
// Windows setting would give it; empty when it has none.
std::string system_zone_windows() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  if (!zone) return {};
  icu::UnicodeString id, windows;
  zone->getID(id);
  UErrorCode fehler = U_ZERO_ERROR;
  icu::TimeZone::getWindowsID(id, windows, fehler);
  if (U_FAILURE(fehler) || windows.isEmpty()) return {};
  std::string out;
  windows.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> local_zone() {
  if (const char* tz = std::getenv("TZ"); tz) {
    std::string name(tz);
    name.erase(0, name.find_first_not_of(':'));
    if (!name.empty() && (name.find('/') != std::string::npos || name == "UTC")) return name;
  }
  using platform::Hive;
  const auto aus = platform::registry_read_value(Hive::LocalMachine, ZONEN_SCHLUESSEL, "DynamicDaylightTimeDisabled");
  if (aus.ok()) {
    // A DWORD, or the same four bytes low byte first.
    bool an = false;
    if (const auto* zahl = std::get_if<std::uint32_t>(&aus.value)) an = *zahl != 0;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&aus.value)) {
      for (const auto b : *bytes) an = an || b != 0;
    }
    if (an) return std::nullopt;
  }
  std::string schluessel;
  if (const auto name = platform::registry_read_string(Hive::LocalMachine, ZONEN_SCHLUESSEL, "TimeZoneKeyName"); name.ok()) {
    schluessel = name.value;
  } else if (!platform::simulated_desktop()) {
    schluessel = system_zone_windows();
  }
  while (!schluessel.empty() && schluessel.back() == '\0') schluessel.pop_back();
  const auto& tabelle = serie_windows_zonen::WINDOWS_ZONES();
  const auto it = tabelle.find(schluessel);
  if (it == tabelle.end()) return std::nullopt;
  return it->second;
}

std::string zeitzone() { return local_zone().value_or("UTC"); }

Bericht activity_report(const Json& zeitpunkt) {
  const auto stamp = _number(zeitpunkt);
  if (!stamp || *stamp <= 0) throw UngueltigeZeit();
  Bericht b;
  b.activity_at = *stamp;
  if (!lokaler_tag(*stamp, b.day, &b.zeit_offset)) throw std::out_of_range("time out of range for local time");
  b.zeit_zone = local_zone().value_or("");
  return b;
}

std::vector<double> activity_points(const Json& start_wert, const Json& text, const Json& probe, const Json& segments,
                                    const Json& offset_wert) {
  const auto start = _number(start_wert);
  const auto offset = _number(offset_wert);
  const std::string volltext = text_von(text);
  if (!start || *start <= 0 || !offset || *offset < 0 ||
      volltext.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    return {};
  }
  const auto woerter = tokens(volltext);
  std::vector<std::pair<double, double>> gezaehlt;
  const bool ohne_segmente = !segments.is_array() || segments.empty();
  if (!ohne_segmente) {
    for (const Json& seg : segments) {
      if (!seg.is_object()) continue;
      const auto anfang = seg.contains("start") ? _number(seg["start"]) : std::nullopt;
      const auto ende = seg.contains("end") ? _number(seg["end"]) : std::nullopt;
      if (!anfang || !ende || *anfang < 0 || *anfang >= *ende) continue;
      const auto eigene = tokens(seg.contains("text") ? text_von(seg["text"]) : std::string());
      bool geteilt = false;
      for (const auto& t : eigene) geteilt = geteilt || woerter.count(t) > 0;
      if (geteilt) gezaehlt.emplace_back(*anfang, *ende);
    }
  }
  std::map<std::string, double> punkte;
  auto add = [&](double r) {
    const double stamp = *start + *offset + r;
    std::string tag;
    if (!lokaler_tag(stamp, tag)) return;
    punkte.emplace(tag, stamp);
  };
  const Json* bloecke = probe.is_object() && probe.contains("ton_bloecke") ? &probe["ton_bloecke"] : nullptr;
  const double block_s =
      probe.is_object() && probe.contains("block_s") ? _number(probe["block_s"]).value_or(0.0) : 0.0;
  if (bloecke && bloecke->is_array() && block_s > 0) {
    for (std::size_t i = 0; i < bloecke->size(); ++i) {
      if (!json_wert::wahr((*bloecke)[i])) continue;
      const double links = static_cast<double>(i) * block_s;
      const double rechts = static_cast<double>(i + 1) * block_s;
      if (!gezaehlt.empty()) {
        for (const auto& [anfang, ende] : gezaehlt) {
          if (std::max(links, anfang) < std::min(rechts, ende)) {
            add(std::max(links, anfang));
            add(std::min(rechts, ende) - KURZ_VOR_ENDE);
          }
        }
      } else if (ohne_segmente) {
        add(links);
        add(rechts - KURZ_VOR_ENDE);
      }
    }
  } else if (!gezaehlt.empty()) {
    for (const auto& [anfang, ende] : gezaehlt) {
      add(anfang);
      add(ende - KURZ_VOR_ENDE);
    }
  } else if (ohne_segmente) {
    add(0.0);
  }
  std::vector<double> out;
  for (const auto& [_, stamp] : punkte) out.push_back(stamp);
  std::sort(out.begin(), out.end());
  return out;
}

nlohmann::ordered_json als_json(const Bericht& bericht) {
  Json j{{"activity_at", bericht.activity_at}, {"day", bericht.day}, {"zeit_offset", bericht.zeit_offset}};
  if (!bericht.zeit_zone.empty()) j["zeit_zone"] = bericht.zeit_zone;
  return j;
}

}  // namespace quorvel::serie_aktivitaet
