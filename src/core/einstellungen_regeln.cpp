#include "core/einstellungen_regeln.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::einstellungen_umstellung::regeln {
namespace {

using Json = nlohmann::ordered_json;

const std::set<std::string> ALTE_FUELLWOERTER = {"äh", "ähh", "ähm", "öhm", "um", "hm",
                                                 "hmm", "uhm", "er", "uh", "erm"};
const std::set<std::string> KLANG_GUELTIG = {"pop",      "warmmarimba", "dewdrop", "softsine",
                                             "knock",    "softping",    "bubble",  "twochime"};

const Json* wert(const Json& daten, const char* key) {
  auto it = daten.find(key);
  return it == daten.end() ? nullptr : &*it;
}

bool ist_alte_fuellwortliste(const Json& fillers) {
  if (!fillers.is_array() || fillers.empty()) return false;
  std::set<std::string> woerter;
  for (const auto& wort : fillers) {
    if (!wort.is_string()) return false;
    woerter.insert(wort.get<std::string>());
  }
  return woerter == ALTE_FUELLWOERTER;
}

void nur_dunkel(Umstellung& u) {
  const Json* theme = wert(u.daten, "theme");
  if (theme && *theme != "dark") u.ersetze({"theme"}, "dark", "nur-dunkel", true);
}

void leistungsstufe(Umstellung& u) {
  const Json* stufe = wert(u.daten, "perf_level");
  if (!stufe || *stufe == "fast") return;
  const Json alt = *stufe;
  // "auto" is no fixed level that went away: it is the factory setting and
  // the switch of the adaptive level, which turning it into "fast" on every
  // load would switch off for good.
  if ((json_wert::wahr(alt) ? json_wert::als_text(alt) : "auto") == "auto") return;
  const std::string schritt = alt == "balanced" ? "stufe-ausgewogen" : "stufe-genau";
  u.ersetze({"perf_level"}, "fast", schritt, true);
  const Json* groesse = wert(u.daten, "model_size");
  std::string groesse_text = groesse ? json_wert::text_oder_leer(*groesse) : "";
  if (groesse_text == "small" || groesse_text == "medium") u.ersetze({"model_size"}, "", schritt, false);
  if (u.daten.contains("beam_size")) {
    u.ersetze({"beam_size"}, 5, schritt, false);
  } else {
    u.daten["beam_size"] = 5;
    u.aenderungen.push_back("beam_size");
  }
}

void zeichensetzung(Umstellung& u) {
  const Json* cleanup = wert(u.daten, "cleanup");
  if (!cleanup || !cleanup->is_object()) return;
  const Json* sprosse = wert(*cleanup, "sprosse");
  std::string text = std::string(text::strip_utf8(sprosse ? json_wert::text_oder_leer(*sprosse) : ""));
  if (text == "3" || text == "5" || text == "7") {
    u.ersetze({"cleanup", "sprosse"}, std::to_string(std::stoi(text) - 1), "sprosse-stufen", false);
  }
}

void genauigkeit(Umstellung& u) {
  const Json* reduziert = wert(u.daten, "accuracy_reduced");
  if (!reduziert || *reduziert != true) return;
  if (!u.daten.contains("model_size")) u.daten["model_size"] = "";
  if (!u.daten.contains("beam_size")) u.daten["beam_size"] = 5;
  u.ersetze({"model_size"}, "", "genauigkeit", false);
  u.ersetze({"beam_size"}, 5, "genauigkeit", false);
  u.daten["accuracy_reduced"] = false;
  u.aenderungen.push_back("accuracy_reduced");
}

void klang(Umstellung& u) {
  const Json* thema = wert(u.daten, "sound_theme");
  if (!thema) return;
  bool gueltig = thema->is_string() && KLANG_GUELTIG.count(thema->get<std::string>()) > 0;
  if (!gueltig) u.ersetze({"sound_theme"}, "pop", "klang-gueltig", true);
}

}  // namespace

void schritt_1(Umstellung& u) {
  const Json* cleanup = wert(u.daten, "cleanup");
  if (cleanup && cleanup->is_object()) {
    const Json* fillers = wert(*cleanup, "fillers");
    const Json* vorgabe_cleanup = wert(u.vorgaben, "cleanup");
    const Json* vorgabe = vorgabe_cleanup && vorgabe_cleanup->is_object()
                              ? wert(*vorgabe_cleanup, "fillers")
                              : nullptr;
    if (fillers && ist_alte_fuellwortliste(*fillers) && vorgabe && json_wert::wahr(*vorgabe)) {
      u.ersetze({"cleanup", "fillers"}, *vorgabe, "fuellwoerter", false);
    }
  }
  nur_dunkel(u);
}

void immer(Umstellung& u) {
  if (!HELL_ERLAUBT && !u.neuer) nur_dunkel(u);
  const Json* modus = wert(u.daten, "adaptive_mode");
  if (modus && *modus != "auto") u.ersetze({"adaptive_mode"}, "auto", "wechsel-automatisch", true);
  leistungsstufe(u);
  zeichensetzung(u);
  genauigkeit(u);
  klang(u);
}

}  // namespace quorvel::einstellungen_umstellung::regeln
