#include "notes/bruecke/konstanten.h"

#include <algorithm>

namespace quorvel::sprachnotizen_bruecke {
namespace {

template <std::size_t N>
bool in(const std::array<std::string_view, N>& liste, std::string_view z) {
  return std::find(liste.begin(), liste.end(), z) != liste.end();
}

nlohmann::ordered_json werte(std::initializer_list<const char*> namen) {
  auto liste = nlohmann::ordered_json::array();
  for (const char* n : namen) liste.push_back(leer_wert(n));
  return liste;
}

}  // namespace

bool ist_zustand(std::string_view z) noexcept { return in(ZUSTAENDE, z); }

std::string zustand_oder_aus(std::string_view z) { return std::string(ist_zustand(z) ? z : ZUSTAENDE[0]); }

bool mikrofon_offen(std::string_view z) noexcept { return in(MIKROFON_OFFEN, z); }

bool cloud_leise(std::string_view z) noexcept { return in(CLOUD_LEISE, z); }

int geraete_takt_ms(std::string_view z) noexcept { return mikrofon_offen(z) ? GERAETE_TAKT_MS : GERAETE_TAKT_RUHIG_MS; }

nlohmann::ordered_json leer_wert(const std::string& name) {
  return {{"name", name},  {"zahl", -1.0}, {"speicher", name.rfind("RAM", 0) == 0},
          {"ganz", false}, {"stufe", -1},  {"tipp", ""},
          {"beschreibung", name}};
}

const nlohmann::ordered_json& VERBRAUCH_OBEN_LEER() {
  static const auto t = werte({"RAM", "CPU", "GPU"});
  return t;
}

const nlohmann::ordered_json& VERBRAUCH_KACHELN_LEER() {
  static const auto t = werte({"RAM genutzt", "RAM reserviert", "Prozessor", "Grafik", "Grafikspeicher"});
  return t;
}

const nlohmann::ordered_json& VERBRAUCH_GRAPH_LEER() {
  static const nlohmann::ordered_json t = {
      {"titel", ""},        {"pfad", ""},        {"punkte", nlohmann::ordered_json::array()},
      {"texte", nlohmann::ordered_json::array()},
      {"achse_oben", ""},   {"achse_mitte", ""}, {"achse_unten", ""},
      {"zeit_links", ""},   {"zeit_mitte", ""},  {"zeit_rechts", ""},
      {"mittel", "-"},      {"spitze", "-"},     {"leerlauf", ""},
      {"diktat", ""},       {"hinweis", ""},     {"leer", true}};
  return t;
}

nlohmann::ordered_json verbrauch_leer() {
  return {{"oben", VERBRAUCH_OBEN_LEER()},
          {"kacheln", VERBRAUCH_KACHELN_LEER()},
          {"graph", VERBRAUCH_GRAPH_LEER()},
          {"teile", nlohmann::ordered_json::array()},
          {"diktate", nlohmann::ordered_json::array()},
          {"summe", 0}};
}

}  // namespace quorvel::sprachnotizen_bruecke
