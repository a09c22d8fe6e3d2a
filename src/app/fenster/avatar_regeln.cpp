#include "app/fenster/avatar_regeln.h"

#include <algorithm>
#include <set>

#include "app/fenster/listenregeln.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "records/abzeichen.h"

namespace quorvel::fenster::avatar {

namespace {

// Null, false, 0 and "" read as the empty text; the rest as text, stripped.
std::string feldtext(const Json& wert) {
  return std::string(text::strip_utf8(json_wert::text_oder_leer(wert)));
}

// The prefixed key whenever it is present (even empty), else the plain one.
Json feld(const Json& quelle, const std::string& praefixiert, const std::string& schlicht, const Json& sonst) {
  if (const auto it = quelle.find(praefixiert); it != quelle.end()) return *it;
  if (const auto it = quelle.find(schlicht); it != quelle.end()) return *it;
  return sonst;
}

long long ganz_oder_0(const Json& wert) {
  if (!json_wert::wahr(wert)) return 0;
  return json_wert::als_ganzzahl(wert).value_or(0);
}

}  // namespace

Json leer() { return Json{{"farbe", ""}, {"brille", ""}, {"kappe", ""}, {"zeichen", ""}, {"gold", 0}, {"level", 0}}; }

bool farbe_gueltig(std::string_view wert) noexcept { return listenregeln::hex_farbe(wert); }

bool teil_gueltig(std::string_view wert, std::string_view fach) noexcept {
  try {
    if (fach.empty() || wert.size() <= fach.size() + 1) return false;
    if (wert.substr(0, fach.size()) != fach || wert[fach.size()] != '_') return false;
    // The catalogue's tables are fixed for the program's life.
    static const std::set<std::string> motive = abzeichen::teil_motive();
    return motive.count(std::string(wert.substr(fach.size() + 1))) > 0;
  } catch (...) {
    return false;
  }
}

Json wahl_fremd(const Json& zeile) noexcept {
  Json satz = leer();
  try {
    if (!zeile.is_object()) return satz;
    const auto av = zeile.find("avatar");
    const Json& quelle = av != zeile.end() && av->is_object() ? *av : zeile;
    const std::string farbe = feldtext(feld(quelle, "avatar_farbe", "farbe", ""));
    if (farbe_gueltig(farbe)) satz["farbe"] = farbe;
    for (const auto& [fach, bit] : GOLD_BITS) {
      const std::string f(fach);
      const std::string teil = feldtext(feld(quelle, "avatar_" + f, f, ""));
      if (teil_gueltig(teil, fach)) satz[f] = teil;
    }
    satz["gold"] = listenregeln::goldmaske(ganz_oder_0(feld(quelle, "avatar_gold", "gold", 0)), satz);
    const auto lv = zeile.find("level");
    satz["level"] = std::max(0LL, lv == zeile.end() ? 0LL : ganz_oder_0(*lv));
  } catch (...) {
  }
  return satz;
}

std::string zier_text(const Json& kennungen, long long hoechstens) noexcept {
  try {
    return listenregeln::zier_text(abzeichen::zier_aufloesen(kennungen), hoechstens);
  } catch (...) {
    return {};
  }
}

std::string zier_fremd(const Json& zeile, long long hoechstens) noexcept {
  try {
    if (!zeile.is_object()) return {};
    Json kennungen;
    if (const auto a = zeile.find("abzeichen"); a != zeile.end() && !a->is_null()) {
      kennungen = *a;
    } else if (const auto v = zeile.find("vitrine"); v != zeile.end()) {
      kennungen = *v;
    }
    if (kennungen.is_string()) {
      const std::string text = kennungen.get<std::string>();
      Json stuecke = Json::array();
      std::size_t anfang = 0;
      while (anfang <= text.size()) {
        const std::size_t komma = std::min(text.find(',', anfang), text.size());
        const std::string stueck = text.substr(anfang, komma - anfang);
        if (!text::strip_utf8(stueck).empty()) stuecke.push_back(stueck);
        anfang = komma + 1;
      }
      kennungen = std::move(stuecke);
    }
    if (!kennungen.is_array()) return {};
    return zier_text(kennungen, hoechstens);
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fenster::avatar
