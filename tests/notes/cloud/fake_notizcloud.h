#pragma once

#include "notes/cloud/cloud_api.h"
#include "phone/mailbox/netz.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::sprachnotizen::notizen_cloud::attrappe {

namespace netz = handy::briefkasten::netz;

// The notes cloud as the relay keeps it, in memory: change numbers, the
// conflict answer on a stale base, a trash for deleted records.
struct FakeCloud {
  std::map<std::string, Json> saetze;
  long long rev = 0;
  std::vector<std::string> anfragen;
  std::optional<std::pair<int, Json>> liste_antwort;
  std::pair<int, Json> stand{200, Json{{"einwilligung", true}, {"konto", true}}};
  std::pair<int, Json> konto{200, Json::object()};
  std::string token;

  Json& setzen(const std::string& id, const std::string& titel, const std::string& text, bool weg = false) {
    Json& s = saetze[id];
    s = Json{{"id", id}, {"titel", titel}, {"text", text}, {"prio", 2}, {"erledigt", false},
             {"rev", ++rev}, {"geloescht", weg}, {"quelle", "getippt"}, {"erstellt", 0}};
    return s;
  }

  handy::relay::AnfrageFn fn() {
    return [this](std::string_view m, std::string_view url, const netz::Optionen& o) {
      const std::string pfad(url.substr(url.find("/v1/notizen/pc/") + 15));
      anfragen.push_back(std::string(m) + " " + pfad);
      auto antwort = [](int st, const Json& j) { return netz::Antwort{st, {}, j.dump()}; };
      if (pfad == "stand") return antwort(stand.first, stand.second);
      if (pfad == "konto") {
        token = o.header && o.header->contains("X-Quorvel-Token") ? o.header->at("X-Quorvel-Token") : "";
        return antwort(konto.first, konto.second);
      }
      if (pfad.starts_with("liste?seit=")) {
        if (liste_antwort) return antwort(liste_antwort->first, liste_antwort->second);
        const long long seit = std::stoll(pfad.substr(11));
        Json liste = Json::array();
        for (const auto& [id, s] : saetze) {
          if (s["rev"].get<long long>() > seit) liste.push_back(s);
        }
        return antwort(200, Json{{"notizen", liste}, {"rev", rev}});
      }
      const std::string id = pfad.substr(pfad.find('/') + 1);
      const auto it = saetze.find(id);
      if (m == "DELETE") {
        if (it == saetze.end()) return antwort(404, Json{{"fehler", "fehlt"}});
        it->second["geloescht"] = true;
        it->second["rev"] = ++rev;
        return antwort(200, Json{{"notiz", it->second}});
      }
      const Json b = Json::parse(*o.daten);
      if (it != saetze.end()) {
        if (it->second["geloescht"] == true && !b.contains("wiederherstellen")) {
          return antwort(409, Json{{"fehler", "geloescht"}, {"aktuell", it->second}});
        }
        if (!b.contains("basis_rev") || b["basis_rev"] != it->second["rev"]) {
          return antwort(409, Json{{"fehler", "konflikt"}, {"aktuell", it->second}});
        }
      }
      Json& s = setzen(id, b["titel"], b["text"]);
      s["prio"] = b["prio"];
      s["erledigt"] = b["erledigt"];
      return antwort(it == saetze.end() ? 201 : 200, Json{{"notiz", s}});
    };
  }
};


}  // namespace quorvel::sprachnotizen::notizen_cloud::attrappe
