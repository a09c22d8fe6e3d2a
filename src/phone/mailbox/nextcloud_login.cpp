#include <nlohmann/json.hpp>

#include <chrono>

#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/mailbox/nextcloud.h"
#include "platform/shell_open.h"

namespace quorvel::handy::briefkasten::nextcloud {
namespace {

using Json = nlohmann::ordered_json;

BriefkastenFehler unerwartet() { return BriefkastenFehler("Login Flow: unerwartete Antwort"); }

Json json_aus(const std::string& body) {
  if (!krypto::ist_utf8(body)) throw unerwartet();
  Json j = json_text::parse_or_discarded(body);
  if (j.is_discarded() || !j.is_object()) throw unerwartet();
  return j;
}

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Json login_flow(std::string_view server, const LoginOptionen& o) {
  const core::CancelEvent niemand;
  const core::CancelEvent& abbruch = o.abbruch ? *o.abbruch : niemand;
  const auto uhr = o.uhr ? o.uhr : std::function<double()>(monoton);
  const auto pause = o.pause ? o.pause : [](const core::CancelEvent& e, double s) {
    return e.wait_for(std::chrono::duration<double>(s));
  };
  const std::string basis = server_normalisieren(server);

  netz::Optionen start;
  start.header = std::map<std::string, std::string>{{"User-Agent", "Quorvel"}};
  start.daten = std::string();
  const auto a = netz::anfrage("POST", basis + "/index.php/login/v2", start);
  if (a.status != 200) throw BriefkastenFehler("Login Flow nicht verfuegbar (HTTP " + std::to_string(a.status) + ")");
  const Json j = json_aus(a.koerper);
  if (!j.contains("poll") || !j["poll"].is_object() || !j.contains("login") || !j["poll"].contains("endpoint") ||
      !j["poll"].contains("token") || !j["login"].is_string() || !j["poll"]["endpoint"].is_string())
    throw unerwartet();
  const std::string login = j["login"];
  const std::string endpunkt = j["poll"]["endpoint"];
  const Json& token = j["poll"]["token"];
  // Only the typed server may receive the poll token and show the login
  // page: an answer naming another host would send the user elsewhere.
  const auto eigen = netz::herkunft(basis);
  if (netz::herkunft(login) != eigen || netz::herkunft(endpunkt) != eigen) throw BriefkastenFehler("Login Flow: fremde Adresse");

  if (o.on_url) o.on_url(login);
  if (o.open_browser) {
    o.open_browser(login);
  } else {
    platform::shell_open(login);
  }
  const double frist = uhr() + o.timeout;
  netz::Optionen poll;
  poll.header = std::map<std::string, std::string>{{"Content-Type", "application/x-www-form-urlencoded"}};
  poll.abbrechen = [&abbruch] { return abbruch.is_set(); };
  poll.daten = netz::form({{"token", token.is_string() ? token.get<std::string>() : token.dump()}});
  while (uhr() < frist) {
    if (abbruch.is_set()) throw AnmeldungAbbruch("Anmeldung abgebrochen");
    netz::Antwort p;
    try {
      p = netz::anfrage("POST", endpunkt, poll);
    } catch (const NetzFehler&) {
      // A cancel cuts a hanging poll off; it ends the sign-in as cancelled.
      if (abbruch.is_set()) throw AnmeldungAbbruch("Anmeldung abgebrochen");
      throw;
    }
    if (p.status == 200) {
      const Json r = json_aus(p.koerper);
      if (!r.contains("loginName") || !r.contains("appPassword")) throw unerwartet();
      std::string adresse = basis;
      if (r.contains("server") && !(r["server"].is_string() && r["server"].get<std::string>().empty()) &&
          !r["server"].is_null()) {
        if (!r["server"].is_string()) throw unerwartet();
        adresse = r["server"];
      }
      const auto text = [](const Json& w) { return w.is_string() ? w.get<std::string>() : w.dump(); };
      return Json{{"server", server_normalisieren(adresse)},
                  {"nutzer", text(r["loginName"])},
                  {"app_passwort", text(r["appPassword"])}};
    }
    if (p.status != 404) throw BriefkastenFehler("Login Flow: HTTP " + std::to_string(p.status));
    if (pause(abbruch, o.intervall)) throw AnmeldungAbbruch("Anmeldung abgebrochen");
  }
  throw AnmeldungZeit("Zeitueberschreitung bei der Anmeldung");
}

}  // namespace quorvel::handy::briefkasten::nextcloud
