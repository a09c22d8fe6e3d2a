#include "app/fenster/woerterbuch_regeln.h"

#include <fstream>
#include <sstream>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/dictionary.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

std::string getrimmt(std::string_view s) {
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string_view::npos) return {};
  return std::string(s.substr(anfang, s.find_last_not_of(" \t\r\n\f\v") - anfang + 1));
}

std::string feldtext(const Json& karte, const char* key) {
  const auto it = karte.find(key);
  if (it == karte.end() || it->is_null()) return {};
  return getrimmt(it->is_string() ? it->get<std::string>() : json_wert::als_text(*it));
}

const Json& liste_von(const Json& stand, const char* key) {
  static const Json leer = Json::array();
  const auto it = stand.find(key);
  return it != stand.end() && it->is_array() ? *it : leer;
}

}  // namespace

Json ersetzungen_normalisieren(const Json& zeilen) {
  Json reps = Json::object();
  if (!zeilen.is_array()) return reps;
  for (const Json& zeile : zeilen) {
    if (!zeile.is_object()) continue;
    const std::string quelle = feldtext(zeile, "source");
    if (quelle.empty()) continue;
    reps[quelle] = feldtext(zeile, "target");
  }
  return reps;
}

std::vector<std::string> woerter_normalisieren(const Json& liste) {
  std::vector<std::string> woerter;
  if (!liste.is_array()) return woerter;
  for (const Json& w : liste) {
    std::string t = getrimmt(w.is_string() ? w.get<std::string>() : w.is_null() ? "" : json_wert::als_text(w));
    if (!t.empty()) woerter.push_back(std::move(t));
  }
  return woerter;
}

std::string woerterbuch_vorschau(const Json& stand, const std::string& text) {
  if (text.empty()) return {};
  const Json& s = stand.is_object() ? stand : Json::object();
  const Json daten = {{"replacements", ersetzungen_normalisieren(liste_von(s, "replacements"))}};
  std::string aus = dictionary::apply_replacements(text, &daten);
  if (json_wert::wahr(s.value("blockwordsEnabled", Json(false)))) {
    const std::string modus = json_wert::text_oder_leer(s.value("blockwordsMode", Json("")));
    aus = cleanup::apply_blockwords(aus, woerter_normalisieren(liste_von(s, "blockwords")),
                                    modus.empty() ? "mask" : modus);
  }
  return aus;
}

std::vector<std::string> blockwoerter_aus_datei(const std::filesystem::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return {};
  std::stringstream inhalt;
  inhalt << datei.rdbuf();
  const std::string text = inhalt.str();
  if (text::repair_utf8(text) != text) return {};
  std::vector<std::string> woerter;
  std::istringstream zeilen(text);
  for (std::string zeile; std::getline(zeilen, zeile);) {
    std::string w = getrimmt(zeile);
    if (w.empty() || w.front() == '#') continue;
    woerter.push_back(std::move(w));
  }
  return woerter;
}

}  // namespace quorvel::fenster
