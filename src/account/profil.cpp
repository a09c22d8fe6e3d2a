#include "account/profil.h"

#include <mutex>
#include <stdexcept>
#include <string_view>

#include "account/anfragen.h"
#include "account/auth_anfrage.h"
#include "account/gast_aufbewahrung.h"
#include "account/konstanten.h"
#include "account/rechtsstand_sperre.h"
#include "account/statistik_uebernahme.h"
#include "account/zustand_intern.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

Json fehlschlag(bool auth) {
  return Json{{"ok", false},        {"auth", auth},        {"handle", ""},
              {"onboarded", false}, {"settings", nullptr}, {"settings_updated_at", 0}};
}

Json als_objekt(const Json& wert) { return wert.is_object() ? wert : Json::object(); }

bool hochladen(std::string_view pfad, const Json& body, bool sperre_achten) {
  if (sperre_achten && rechtsstand_sperre::gesperrt()) return false;
  try {
    return _auth_req("POST", pfad, body).status == 200;
  } catch (...) {
    return false;
  }
}

}  // namespace

Json server_me() {
  try {
    AccountState gefragt;
    std::pair<std::string, std::string> identitaet;
    std::uint64_t generation = 0;
    {
      const std::lock_guard lock(intern::state_lock());
      gefragt = load_state();
      identitaet = session_identity(gefragt);
      generation = _state_generation.load();
    }
    const ResultPair antwort = _auth_req("GET", "/me");
    if (antwort.status != 200) return fehlschlag(antwort.status != 401);
    {
      const std::lock_guard lock(intern::state_lock());
      if (!_same_request(load_state(), identitaet, generation)) return Json{{"ok", false}, {"auth", true}};
    }
    const Json& body = antwort.body;
    _uebernehme_stats_snapshot(body, gefragt, generation);
    gast_aufbewahrung::uebernehmen(body);
    const Json settings = body.value("settings", Json());
    const Json stand = body.value("settings_updated_at", Json());
    long long updated_at = 0;
    if (json_wert::wahr(stand)) {
      const auto zahl = json_wert::als_ganzzahl(stand);
      if (!zahl) throw std::invalid_argument("settings_updated_at");
      updated_at = *zahl;
    }
    return Json{{"ok", true},
                {"auth", true},
                {"handle", std::string(text::strip_utf8(json_wert::text_oder_leer(body.value("handle", Json()))))},
                {"onboarded", json_wert::wahr(body.value("onboarded", Json()))},
                {"settings", settings.is_object() ? settings : Json()},
                {"settings_updated_at", updated_at}};
  } catch (...) {
    return fehlschlag(true);
  }
}

bool push_settings(const Json& settings, long long updated_at) {
  return hochladen("/settings", Json{{"settings", als_objekt(settings)}, {"updated_at", updated_at}}, true);
}

bool mark_onboarded() { return hochladen("/onboarded", Json::object(), false); }

bool push_avatar_wahl(const Json& payload) { return hochladen("/avatar/wahl", als_objekt(payload), true); }

}  // namespace quorvel::account
