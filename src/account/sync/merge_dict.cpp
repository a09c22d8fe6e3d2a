#include "account/sync/merge_dict.h"

#include <set>
#include <string>

namespace quorvel::account::sync {
namespace {

using Json = nlohmann::ordered_json;

const Json& feld_von(const Json& record, const char* name) {
  static const Json leer;
  if (!record.is_object()) return leer;
  const auto it = record.find(name);
  return it == record.end() ? leer : *it;
}

// The server's items first, in its order; the device's after them.
Json vereinige(const Json& lokal, const Json& server, const char* feld) {
  std::set<std::string> gesehen;
  Json raus = Json::array();
  for (const Json* quelle : {&feld_von(server, feld), &feld_von(lokal, feld)}) {
    if (quelle->is_null() || (quelle->is_array() && quelle->empty())) continue;
    if (!quelle->is_array()) throw MergeFehler(std::string(feld) + " is no list");
    for (const Json& x : *quelle) {
      if (x.is_structured()) throw MergeFehler(std::string(feld) + " holds a list or an object");
      if (gesehen.insert(x.dump()).second) raus.push_back(x);
    }
  }
  return raus;
}

// Replacements as a map; an older form kept them as key and value pairs.
void ersetzungen_eintragen(Json& ziel, const Json& quelle) {
  if (quelle.is_null() || (quelle.is_structured() && quelle.empty())) return;
  if (quelle.is_object()) {
    for (const auto& [schluessel, wert] : quelle.items()) ziel[schluessel] = wert;
    return;
  }
  if (!quelle.is_array()) throw MergeFehler("replacements are no map");
  for (const Json& paar : quelle) {
    if (!paar.is_array() || paar.size() != 2 || !paar[0].is_string()) throw MergeFehler("replacements are no map");
    ziel[paar[0].get<std::string>()] = paar[1];
  }
}

}  // namespace

Json merge_dict_bundle(const Json& lokal, const Json& server) {
  Json ersetzungen = Json::object();
  ersetzungen_eintragen(ersetzungen, feld_von(server, "replacements"));
  ersetzungen_eintragen(ersetzungen, feld_von(lokal, "replacements"));
  return Json{{"replacements", std::move(ersetzungen)},
              {"terms", vereinige(lokal, server, "terms")},
              {"blockwords", vereinige(lokal, server, "blockwords")}};
}

}  // namespace quorvel::account::sync
