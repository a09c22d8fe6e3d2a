#include "account/sync/merge_history.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/json_wert.h"

namespace quorvel::account::sync {
namespace {

using Json = nlohmann::ordered_json;

double zeit(const Json& eintrag, const char* feld) {
  const auto it = eintrag.find(feld);
  if (it == eintrag.end()) return 0.0;
  const auto zahl = json_wert::als_zahl(*it);
  if (!zahl) throw MergeFehler(std::string(feld) + " is no number");
  return *zahl;
}

bool nicht_leer(const Json& eintrag, const char* feld) {
  const auto it = eintrag.find(feld);
  return it != eintrag.end() && json_wert::wahr(*it);
}

std::tuple<bool, bool, bool> korrekturstand(const Json& e) {
  const auto korrektur = e.find("correction");
  return {nicht_leer(e, "original_text"), korrektur != e.end() && korrektur->is_object(),
          nicht_leer(e, "correction_suggestion")};
}

Json vereint(const Json& e, const Json& vorhanden) {
  Json neu = korrekturstand(e) > korrekturstand(vorhanden) ? e : vorhanden;
  const auto gezaehlt = [](const Json& x) { return !(x.contains("record_stats") && x["record_stats"] == false); };
  if (!gezaehlt(e) || !gezaehlt(vorhanden)) neu["record_stats"] = false;
  if (e.contains("activity_ts") || vorhanden.contains("activity_ts")) {
    std::vector<double> alle;
    for (const Json* x : {&vorhanden, &e}) {
      if (!x->contains("activity_ts") || !(*x)["activity_ts"].is_array()) continue;
      for (const Json& t : (*x)["activity_ts"]) {
        if (const auto z = json_wert::als_zahl(t)) alle.push_back(*z);
      }
    }
    std::sort(alle.begin(), alle.end());
    alle.erase(std::unique(alle.begin(), alle.end()), alle.end());
    neu["activity_ts"] = alle;
  }
  if (const double geloescht = std::max(zeit(e, "deleted_ts"), zeit(vorhanden, "deleted_ts")); geloescht > 0)
    neu["deleted_ts"] = geloescht;
  return neu;
}

void kandidaten(std::map<double, Json>& nach_ts, const Json& liste) {
  if (liste.is_null() || (liste.is_array() && liste.empty())) return;
  if (!liste.is_array()) throw MergeFehler("history list is no list");
  for (const Json& e : liste) {
    if (!e.is_object() || !e.contains("ts")) continue;
    const double ts = zeit(e, "ts");
    auto [it, neu] = nach_ts.try_emplace(ts, e);
    if (!neu) it->second = vereint(e, it->second);
  }
}

// A list of the record: absent is none, present but no list is an error.
Json liste(const Json& record, const char* feld) {
  if (!record.is_object() || !record.contains(feld)) return Json::array();
  const Json& l = record[feld];
  if (!l.is_array()) throw MergeFehler(std::string(feld) + " is no list");
  return l;
}

Json folge(const Json& record) {
  Json alle = liste(record, "items");
  for (const Json& e : liste(record, "trash")) alle.push_back(e);
  return alle;
}

Json letzte(const std::vector<Json>& eintraege, long long hoechstens) {
  const auto n = static_cast<long long>(eintraege.size());
  const auto ab = eintraege.begin() + static_cast<std::ptrdiff_t>(std::max(0LL, n - std::max(0LL, hoechstens)));
  return Json(std::vector<Json>(ab, eintraege.end()));
}

}  // namespace

Json merge_history(const Json& lokal, const Json& server) {
  std::map<double, Json> nach_ts;
  kandidaten(nach_ts, lokal);
  kandidaten(nach_ts, server);
  Json raus = Json::array();
  for (auto& [ts, e] : nach_ts) raus.push_back(std::move(e));
  return raus;
}

Json merge_history_bundle(const Json& lokal, const Json& server, Grenzen grenzen) {
  const Json alle = merge_history(folge(lokal), folge(server));
  std::vector<Json> lebendig, papierkorb;
  for (const Json& e : alle) (zeit(e, "deleted_ts") > 0 ? papierkorb : lebendig).push_back(e);
  std::stable_sort(papierkorb.begin(), papierkorb.end(),
                   [](const Json& a, const Json& b) { return zeit(a, "deleted_ts") < zeit(b, "deleted_ts"); });
  return Json{{"items", letzte(lebendig, grenzen.first)}, {"trash", letzte(papierkorb, grenzen.second)}};
}

}  // namespace quorvel::account::sync
