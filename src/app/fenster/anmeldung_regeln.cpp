#include "app/fenster/anmeldung_regeln.h"

#include <algorithm>

namespace quorvel::fenster::anmeldung {

Json view_state(const std::string& text, const std::string& kind, const Json& devices, bool done, bool needs2fa) {
  Json liste = Json::array();
  if (devices.is_array()) {
    for (const auto& d : devices) liste.push_back(d);
  }
  return Json{{"statusText", text},
              {"statusKind", kind.empty() ? std::string("info") : kind},
              {"devices", std::move(liste)},
              {"done", done},
              {"needs2fa", needs2fa}};
}

Json login_payload(const account::AccountState* st, const Uebersetzer& t) {
  if (!st) return Json{{"statusText", t("login.err.failed")}, {"statusKind", "error"}};
  if (st->status == "device_limit") {
    Json geraete = Json::array();
    for (const auto& d : st->devices.is_array() ? st->devices : Json::array()) {
      const auto text = [&](const char* feld) {
        const auto it = d.is_object() ? d.find(feld) : d.end();
        if (!d.is_object() || it == d.end() || it->is_null()) return std::string();
        return it->is_string() ? it->get<std::string>() : it->dump();
      };
      const std::string id = text("id");
      const std::string name = text("device_name");
      geraete.push_back(Json{{"id", id}, {"device_name", name.empty() ? id : name}});
    }
    return Json{{"statusText", t("login.device_limit")}, {"statusKind", "info"}, {"devices", std::move(geraete)}};
  }
  bool angemeldet = false;
  try {
    angemeldet = st->is_logged_in();
  } catch (...) {
  }
  if (angemeldet) return Json{{"statusText", ""}, {"statusKind", "success"}, {"done", true}};
  return Json{{"statusText", st->message.empty() ? t("login.err.failed") : st->message}, {"statusKind", "error"}};
}

void vergessen(std::string& geheim) noexcept {
  volatile char* p = geheim.data();
  for (std::size_t i = 0; i < geheim.size(); ++i) p[i] = 0;
  geheim.clear();
  geheim.shrink_to_fit();
}

}  // namespace quorvel::fenster::anmeldung

#include "core/json_wert.h"

namespace quorvel::fenster::anmeldung {

std::optional<Json> map_devices(const Json& eintraege, const std::string& ohne_name) {
  Json liste = Json::array();
  if (!eintraege.is_array()) return liste;
  for (const auto& e : eintraege) {
    const Json d = e.is_object() ? e : Json::object();
    const auto text = [&](const char* feld) {
      const auto it = d.find(feld);
      if (it == d.end() || it->is_null()) return std::string();
      return it->is_string() ? it->get<std::string>() : json_wert::als_text(*it);
    };
    const auto zeit = [&](const char* feld) -> std::optional<long long> {
      const auto it = d.find(feld);
      if (it == d.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) return 0;
      return json_wert::als_ganzzahl(*it);
    };
    const auto gesehen = zeit("last_seen_at");
    const auto erstellt = zeit("created_at");
    if (!gesehen || !erstellt) return std::nullopt;
    std::string name = text("device_name");
    if (name.empty()) name = d.contains("id") ? text("id") : ohne_name;
    liste.push_back(Json{{"id", text("id")},
                         {"name", name},
                         {"current", d.value("current", Json(false)) == true},
                         {"lastSeenAt", *gesehen},
                         {"createdAt", *erstellt}});
  }
  return liste;
}

}  // namespace quorvel::fenster::anmeldung
