// The crash report block: one flat, privacy-minimal line about the last
// crash, sent along with the token refresh.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/utf.h"
#include "core/version.h"
#include "models/hardware.h"
#include "watch/absturz_bericht.h"
#include "watch/diagnose_datenschutz.h"
#include "watch/schrumpfen.h"

namespace quorvel::absturz_bericht {
namespace {

const std::map<std::string, std::size_t, std::less<>> GRENZEN{
    {"code", 8},     {"ausnahme", 12},   {"modul", 64},     {"modul_version", 24}, {"offset", 20},   {"signatur", 120},
    {"app_version", 32}, {"backend", 24}, {"engine_variant", 16}, {"gpu_name", 64}, {"treiber", 32}, {"stationen", 200}};

const std::vector<std::string> STREICHREIHENFOLGE{
    "stationen",  "sekunden_seit_loslassen", "gpu_name",    "treiber",       "engine_variant",
    "backend",    "win_build",               "laufzeit_s",  "beim_loslassen", "app_version",
    "modul_version", "ausnahme",             "modul",       "offset",        "passiert_at"};

bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0;
  if (w.is_string() || w.is_array() || w.is_object()) return !w.empty();
  return true;
}

Json feld_von(const Json& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? Json() : *it;
}

// A quiet call: an ordinary failure gives none and one debug line.
template <class F>
auto leise(F&& fn) -> std::optional<decltype(fn())> {
  try {
    return fn();
  } catch (const std::exception& e) {
    logging::get("absturz_bericht").debug("absturz: Quelle ausgefallen ({})", e.what());
    return std::nullopt;
  }
}

std::pair<std::optional<std::string>, std::optional<std::string>> gpu_werte() {
  auto bestand = hardware::bestand(0.0);
  if (!bestand || !bestand->sicher()) return {};
  auto bester = bestand->bester();
  if (!bester) return {};
  // The inventory keeps no driver version.
  return {_als_str(Json(bester->name), 64), std::nullopt};
}

std::string app_version() { return version::VERSION; }

Json filtern(const Json& d) {
  Json nur = Json::object();
  if (d.is_object()) {
    for (const auto& f : ERLAUBTE_FELDER())
      if (d.contains(f)) nur[f] = d[f];
  }
  return diagnose_datenschutz::berichtwerte(nur);
}

}  // namespace

const std::vector<std::string>& ERLAUBTE_FELDER() {
  static const std::vector<std::string> felder{
      "code",       "ausnahme", "modul",   "modul_version", "offset",     "signatur",
      "app_version", "backend", "engine_variant", "gpu_name", "treiber",  "win_build",
      "laufzeit_s", "beim_loslassen", "sekunden_seit_loslassen", "diktat_offen", "stationen", "passiert_at"};
  return felder;
}

std::size_t _grenze(std::string_view feld) {
  auto it = GRENZEN.find(feld);
  return it == GRENZEN.end() ? 64 : it->second;
}

std::size_t _groesse(const Json& d) { return schrumpfen::groesse(d); }

std::optional<std::string> _modulname(const Json& wert) {
  auto text = _als_str(wert);
  if (!text) return std::nullopt;
  std::string s = *text;
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  std::size_t pos = s.find_last_of("\\/");
  if (pos != std::string::npos) s = s.substr(pos + 1);
  return _als_str(Json(s), 64);
}

std::string _signatur(const Json& code, const Json& modul, const Json& modul_version, const Json& offset) {
  auto oder = [](const Json& w, const char* ersatz) {
    return w.is_string() && !w.get<std::string>().empty() ? w.get<std::string>() : std::string(ersatz);
  };
  std::string s = modul.is_string() && !modul.get<std::string>().empty()
                      ? modul.get<std::string>() + "|" + oder(modul_version, "-") + "|" + oder(offset, "-")
                      : oder(code, "A-100") + "|-|-";
  std::u32string t = text::from_utf8(s);
  for (auto& c : t) c = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
  if (t.size() > 120) t.resize(120);
  return text::to_utf8(t);
}

Json sammle(const Json& ergebnis, const config::Quelle* config, const std::optional<std::filesystem::path>& appdata) {
  const Json bericht = ergebnis.is_object() ? ergebnis : Json::object();
  Json block = Json::object();
  auto setze = [&](const std::string& feld, const auto& wert) {
    if (wert) block[feld] = *wert;
  };
  for (const auto& [key, wert] : bericht.items()) {
    if (std::find(ERLAUBTE_FELDER().begin(), ERLAUBTE_FELDER().end(), key) == ERLAUBTE_FELDER().end()) continue;
    setze(key, _als_str(wert, _grenze(key)));
  }
  setze("modul", _modulname(feld_von(bericht, "modul")));
  block["signatur"] = _signatur(feld_von(block, "code"), feld_von(block, "modul"), feld_von(block, "modul_version"),
                                feld_von(block, "offset"));
  Json version = wahr(feld_von(bericht, "version")) ? bericht["version"] : Json(leise(app_version).value_or(""));
  setze("app_version", _als_str(version, 32));
  auto cfg = [&](const char* key) {
    try {
      return config ? config->get(key, Json()) : Json();
    } catch (...) {
      return Json();
    }
  };
  setze("backend", _als_str(cfg("backend"), 24));
  setze("engine_variant", _als_str(cfg("engine_variant"), 16));
  auto gpu = leise(gpu_werte).value_or(std::pair<std::optional<std::string>, std::optional<std::string>>{});
  setze("gpu_name", gpu.first);
  setze("treiber", gpu.second);
  auto passiert = _als_int(feld_von(bericht, "passiert_at"));
  if (!passiert || *passiert == 0) {
    passiert = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  block["passiert_at"] = *passiert;
  setze("laufzeit_s", _als_int(feld_von(bericht, "laufzeit_s")));
  if (bericht.contains("beim_loslassen")) {
    block["diktat_offen"] = wahr(feld_von(bericht, "diktat_offen")) || wahr(feld_von(bericht, "beim_loslassen"));
    block["beim_loslassen"] =
        wahr(feld_von(bericht, "beim_loslassen")) && !feld_von(bericht, "sekunden_seit_loslassen").is_null();
    setze("sekunden_seit_loslassen", _als_int(feld_von(bericht, "sekunden_seit_loslassen")));
    setze("stationen", _als_str(feld_von(bericht, "stationen"), 200));
  } else {
    block.erase("stationen");
    block.erase("sekunden_seit_loslassen");
    Json facts = Json::object();
    if (appdata) {
      facts = leise([&] { return _journal_lesen(*appdata, static_cast<double>(*passiert)); }).value_or(Json::object());
    }
    block["beim_loslassen"] = wahr(feld_von(facts, "beim_loslassen"));
    block["diktat_offen"] = wahr(feld_von(facts, "diktat_offen")) || wahr(feld_von(facts, "beim_loslassen"));
    setze("sekunden_seit_loslassen", _als_int(feld_von(facts, "sekunden_seit_loslassen")));
    setze("stationen", _als_str(feld_von(facts, "stationen"), 200));
  }
  return filtern(block);
}

Json begrenze(const Json& d) {
  static const schrumpfen::Plan plan{.max_bytes = MAX_BYTES,
                                     .felder = ERLAUBTE_FELDER(),
                                     .grenze = [](const std::string& f) { return _grenze(f); },
                                     .enger = {{"stationen", 80}, {"gpu_name", 32}, {"stationen", 24}},
                                     .nach_jedem_engeren = true,
                                     .streichen = STREICHREIHENFOLGE,
                                     .zuletzt_alle = false};
  return schrumpfen::schrumpfe(filtern(d.is_object() ? d : Json::object()), plan);
}

}  // namespace quorvel::absturz_bericht
