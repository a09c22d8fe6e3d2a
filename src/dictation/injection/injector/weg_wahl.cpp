#include "dictation/injection/injector/weg_wahl.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::injector {
namespace {

std::string klein_ohne_rand(const std::string& wert) {
  const std::u32string zeichen = text::from_utf8(wert);
  return text::to_utf8(text::lower(text::strip(zeichen)));
}

// The raw value as the settings file holds it, in the log's literal form.
std::string literal(const nlohmann::ordered_json& wert) {
  if (wert.is_null()) return "None";
  if (wert.is_string()) return "'" + wert.get<std::string>() + "'";
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "False";
  return wert.dump();
}

bool ist_weg(const std::string& weg) { return std::find(WEGE.begin(), WEGE.end(), weg) != WEGE.end(); }

std::string nach_dem_letzten_rueckstrich(std::string pfad) {
  std::replace(pfad.begin(), pfad.end(), '/', '\\');
  const auto schnitt = pfad.rfind('\\');
  return schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
}

std::optional<std::string> nachschlagen(const std::map<std::string, std::string>& tabelle,
                                        const std::string& schluessel) {
  const auto it = tabelle.find(schluessel);
  if (it == tabelle.end()) return std::nullopt;
  return it->second;
}

thread_local std::optional<Hwnd> _STRICT_TARGET_HWND;
thread_local std::function<bool()> _STRICT_CONTEXT_VALID;

}  // namespace

std::string _wegname(const std::string& weg) { return nachschlagen(WEGNAME, weg).value_or(weg); }

std::string normalisiere_weg(const nlohmann::ordered_json& wert) {
  std::string weg;
  if (wert.is_string()) {
    weg = klein_ohne_rand(wert.get<std::string>());
  } else if (!wert.is_null() && !(wert.is_boolean() && !wert.get<bool>())) {
    weg = klein_ohne_rand(wert.dump());
  }
  if (ist_weg(weg)) return weg;
  std::string wege;
  for (const auto& w : WEGE) wege += (wege.empty() ? "" : ", ") + w;
  protokoll_zeile("EINSTELLUNG UNGUELTIG: inject_method=" + literal(wert) + " ist keiner der Wege (" + wege +
                  ") - dieses Diktat laeuft ueber " + _wegname(VORGABE_WEG) +
                  ", die Einstellung bleibt unveraendert");
  return VORGABE_WEG;
}

Programmwege normalisiere_programmwege(const nlohmann::ordered_json& wert) {
  Programmwege wege;
  if (!wert.is_object()) return wege;
  for (const auto& [schluessel, weg] : wert.items()) {
    if (!weg.is_string()) continue;
    const std::string name = nach_dem_letzten_rueckstrich(klein_ohne_rand(schluessel));
    const std::string pfad = klein_ohne_rand(weg.get<std::string>());
    if (name.empty() || !ist_weg(pfad)) continue;
    const auto da = std::find_if(wege.begin(), wege.end(), [&](const auto& e) { return e.first == name; });
    if (da != wege.end()) {
      da->second = pfad;
    } else {
      wege.emplace_back(name, pfad);
    }
  }
  return wege;
}

std::pair<std::string, std::string> _programm_kennung(std::optional<Hwnd> hwnd) {
  if (!hwnd || *hwnd == 0) return {};
  try {
    const std::string pfad = _fenster_programmpfad(*hwnd);
    return {pfad.empty() ? "" : nach_dem_letzten_rueckstrich(pfad), _fensterklasse(*hwnd)};
  } catch (...) {
    return {};
  }
}

std::pair<std::string, std::string> weg_fuer_programm(const std::string& exe_, const std::string& klasse_,
                                                      const Programmwege* nutzer) {
  const std::string exe = text::to_utf8(text::lower(text::from_utf8(exe_)));
  const std::string klasse = text::to_utf8(text::lower(text::from_utf8(klasse_)));
  if (!exe.empty()) {
    if (nutzer) {
      for (const auto& [name, weg] : *nutzer) {
        if (name == exe) return {weg, "nutzer"};
      }
    }
    if (auto weg = nachschlagen(WEG_JE_PROGRAMM, exe)) return {*weg, "tabelle"};
    return {};
  }
  if (auto weg = nachschlagen(WEG_JE_KLASSE, klasse)) return {*weg, "tabelle"};
  return {};
}

bool _strict_target_ok() noexcept {
  try {
    if (_passwortfeld_gestoppt()) return false;
    if (_STRICT_TARGET_HWND) {
      const auto vorn = _vordergrund_hwnd();
      if (!vorn || *vorn != *_STRICT_TARGET_HWND) return false;
    }
    return !_STRICT_CONTEXT_VALID || _STRICT_CONTEXT_VALID();
  } catch (...) {
    return false;
  }
}

StrikteBindung::StrikteBindung(std::optional<Hwnd> ziel_hwnd, bool strict_target,
                               std::function<bool()> still_valid) {
  if (strict_target && (!ziel_hwnd || *ziel_hwnd == 0)) {
    throw std::invalid_argument("strict_target_requires_window");
  }
  vorher_hwnd_ = std::exchange(_STRICT_TARGET_HWND, strict_target ? ziel_hwnd : std::nullopt);
  vorher_gueltig_ = std::exchange(_STRICT_CONTEXT_VALID, std::move(still_valid));
}

StrikteBindung::~StrikteBindung() {
  _STRICT_CONTEXT_VALID = std::move(vorher_gueltig_);
  _STRICT_TARGET_HWND = vorher_hwnd_;
}

}  // namespace quorvel::injector
