#include "notes/sprachnotizen/titelgeber.h"

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace quorvel::sprachnotizen::titelgeber {
namespace {

using typen::Prioritaet;

constexpr std::string_view AUF = "<think>";
constexpr std::string_view ZU = "</think>";
constexpr std::size_t EINE_ZEILE_HOECHSTENS = 80;

std::u32string klein_getrimmt(std::string_view text) {
  const std::u32string u = text::from_utf8(text);
  return text::lower(text::strip(u));
}

bool enthaelt(const std::u32string& text, std::initializer_list<std::u32string_view> marken) {
  for (auto m : marken) {
    if (text.find(m) != std::u32string::npos) return true;
  }
  return false;
}

std::optional<nlohmann::ordered_json> objekt_an_klammer(std::string_view t) {
  const auto klammer = t.find('{');
  if (klammer == std::string_view::npos) return std::nullopt;
  json_text::ParseOptions wie;
  wie.allow_nonfinite = true;
  try {
    std::size_t ende = 0;
    auto wert = json_text::decode_at(t, klammer, ende, wie);
    if (!wert.is_object()) return std::nullopt;
    return wert;
  } catch (const json_text::ParseError&) {
    return std::nullopt;
  }
}

// The value of the first member, in answer order, whose lower-cased key is wanted.
const nlohmann::ordered_json* suchen(const nlohmann::ordered_json& objekt,
                                     std::initializer_list<std::u32string_view> namen) {
  for (auto it = objekt.begin(); it != objekt.end(); ++it) {
    const std::u32string schluessel = text::lower(text::from_utf8(it.key()));
    for (auto n : namen) {
      if (schluessel == n) return &it.value();
    }
  }
  return nullptr;
}

std::optional<Auswertung> aus_objekt(const nlohmann::ordered_json& objekt) {
  const auto* titel = suchen(objekt, {U"titel", U"title"});
  if (!titel || !titel->is_string()) return std::nullopt;
  const auto& roh = titel->get_ref<const std::string&>();
  if (text::is_blank(text::from_utf8(roh))) return std::nullopt;
  const auto* prio = suchen(objekt, {U"prioritaet", U"priorität", U"prio", U"priority"});
  return Auswertung{titel::kuerzen(roh), prio && !prio->is_null() ? prio_aus_wert(*prio) : std::nullopt};
}

std::string nach_doppelpunkt(const std::string& zeile) {
  const std::u32string u = text::from_utf8(zeile.substr(zeile.find(':') + 1));
  return text::to_utf8(text::strip(u));
}

std::optional<Auswertung> aus_zeilen(const std::vector<std::string>& zeilen) {
  std::optional<std::string> titelzeile;
  std::optional<Prioritaet> prio;
  for (const auto& z : zeilen) {
    const std::u32string klein = klein_getrimmt(z);
    const bool doppelpunkt = z.find(':') != std::string::npos;
    if (klein.starts_with(U"titel") && doppelpunkt) {
      titelzeile = nach_doppelpunkt(z);
    } else if (klein.starts_with(U"prio") && doppelpunkt) {
      prio = prio_aus_text(z.substr(z.find(':') + 1));
    }
  }
  if (!titelzeile) return std::nullopt;
  return Auswertung{titel::kuerzen(*titelzeile), prio};
}

std::optional<Auswertung> aus_einer_zeile(const std::vector<std::string>& zeilen) {
  std::optional<std::u32string> einzige;
  for (const auto& z : zeilen) {
    const std::u32string u = text::from_utf8(z);
    if (text::is_blank(u)) continue;
    if (einzige) return std::nullopt;
    einzige = std::u32string(text::strip(u));
  }
  if (!einzige || einzige->size() > EINE_ZEILE_HOECHSTENS) return std::nullopt;
  if (einzige->find_first_of(U"{}") != std::u32string::npos) return std::nullopt;
  return Auswertung{titel::kuerzen(text::to_utf8(*einzige)), std::nullopt};
}

}  // namespace

std::string denken_entfernen(std::string_view text) {
  std::string rest(text);
  for (auto a = rest.find(AUF); a != std::string::npos; a = rest.find(AUF)) {
    const auto e = rest.find(ZU, a);
    if (e == std::string::npos) rest.erase(a);
    else rest.erase(a, e + ZU.size() - a);
  }
  return text::to_utf8(text::strip(text::from_utf8(rest)));
}

std::optional<Prioritaet> prio_aus_text(std::string_view text) {
  const std::u32string k = klein_getrimmt(text);
  if (enthaelt(k, {U"1", U"eins", U"hoch"})) return Prioritaet::EINS;
  if (enthaelt(k, {U"2", U"zwei", U"mittel", U"normal"})) return Prioritaet::ZWEI;
  if (enthaelt(k, {U"3", U"drei", U"niedrig"})) return Prioritaet::DREI;
  return std::nullopt;
}

std::optional<Prioritaet> prio_aus_wert(const nlohmann::ordered_json& wert) {
  if (wert.is_boolean()) return std::nullopt;
  if (wert.is_number_unsigned()) {
    const auto n = wert.get<std::uint64_t>();
    return n <= 3 ? typen::aus_zahl(static_cast<long long>(n)) : std::nullopt;
  }
  if (wert.is_number_integer()) return typen::aus_zahl(wert.get<std::int64_t>());
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e6) return std::nullopt;
    return typen::aus_zahl(static_cast<long long>(d));
  }
  if (wert.is_string()) return prio_aus_text(wert.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<Auswertung> inhalt_auswerten(std::string_view roh) {
  try {
    const std::string t = denken_entfernen(roh);
    if (t.empty()) return std::nullopt;
    if (const auto objekt = objekt_an_klammer(t)) return aus_objekt(*objekt);
    const auto zeilen = text::zeilen(t);
    if (auto a = aus_zeilen(zeilen)) return a;
    return aus_einer_zeile(zeilen);
  } catch (const std::exception&) {
    // A model's answer is outside text: whatever breaks the reading is no title.
    return std::nullopt;
  }
}

TitelVorschlag notfall_vorschlag(std::string_view wortlaut) {
  return {titel::notfall(wortlaut), prioritaet::ausdruecklich(wortlaut).value_or(typen::PRIORITAET_STANDARD)};
}

}  // namespace quorvel::sprachnotizen::titelgeber
