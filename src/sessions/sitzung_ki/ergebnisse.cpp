#include "sessions/sitzung_ki/ergebnisse.h"

#include <nlohmann/json.hpp>

namespace quorvel::sitzung_ki {

namespace {
nlohmann::ordered_json zeit(const std::optional<double>& s) { return s ? nlohmann::ordered_json(*s) : nullptr; }
}  // namespace

nlohmann::ordered_json Punkt::als_dict() const { return {{"text", text}, {"start_s", zeit(start_s)}}; }

nlohmann::ordered_json Kapitel::als_dict() const { return {{"titel", titel}, {"start_s", start_s}, {"kurz", kurz}}; }

nlohmann::ordered_json Zusammenfassung::als_dict() const {
  auto p = nlohmann::ordered_json::array();
  for (const auto& x : punkte) p.push_back(x.als_dict());
  auto k = nlohmann::ordered_json::array();
  for (const auto& x : kapitel) k.push_back(x.als_dict());
  nlohmann::ordered_json d = nlohmann::ordered_json::object();
  d["titel"] = titel;
  d["worum"] = worum;
  d["punkte"] = std::move(p);
  d["kapitel"] = std::move(k);
  d["art"] = art;
  return d;
}

nlohmann::ordered_json Aufgabe::als_dict() const {
  return {{"text", text}, {"wer", wer}, {"start_s", zeit(start_s)}, {"fuer_mich", fuer_mich}};
}

nlohmann::ordered_json Lernkarte::als_dict() const { return {{"frage", frage}, {"antwort", antwort}}; }

nlohmann::ordered_json Folie::als_dict() const {
  return {{"titel", titel}, {"stichpunkte", nlohmann::ordered_json(stichpunkte)}};
}

}  // namespace quorvel::sitzung_ki
