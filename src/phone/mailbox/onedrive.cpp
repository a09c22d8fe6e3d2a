#include "phone/mailbox/onedrive.h"

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "phone/handy/krypto.h"

namespace quorvel::handy::briefkasten::onedrive {
namespace {

using Json = nlohmann::json;

std::string ohne_schraegstrich(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

oauth::OAuthKonfig konfig(const std::string& client_id, const KonfigOptionen& o) {
  return oauth::OAuthKonfig{KENNUNG, o.auth_url, o.token_url, SCOPE, client_id, "", {}, o.redirect_host, o.port};
}

std::string pfad(const std::vector<std::string>& teile) {
  std::string aus;
  for (const auto& t : teile) aus += (aus.empty() ? "" : "/") + netz::segment(t);
  return aus;
}

OneDrive::OneDrive(std::shared_ptr<oauth::TokenHalter> halter_, std::string pc_id_, std::string api_)
    : OAuthBriefkasten(std::move(halter_), std::move(pc_id_)), api(ohne_schraegstrich(std::move(api_))) {}

std::vector<Eintrag> OneDrive::liste_eingang() {
  std::vector<Eintrag> liste;
  std::string url = adresse({pc_id, "eingang"}) + ":/children?$select=id,name,size,file";
  const auto eigen = netz::herkunft(api);
  for (int seite = 0; seite < MAX_SEITEN; ++seite) {
    const auto a = ruf("GET", url);
    if (a.status == 404) return {};
    if (a.status != 200) throw fehler(a.status, "OneDrive-Liste");
    const Json j = krypto::ist_utf8(a.koerper) ? Json(json_text::parse_or_discarded(a.koerper)) : Json();
    if (!j.is_object()) throw std::runtime_error("OneDrive-Liste: unerwartete Antwort");
    if (j.contains("value") && !j["value"].is_null()) {
      if (!j["value"].is_array()) throw std::runtime_error("OneDrive-Liste: unerwartete Antwort");
      for (const Json& e : j["value"]) {
        if (!e.is_object()) throw std::runtime_error("OneDrive-Liste: unerwartete Antwort");
        if (!e.contains("file") || !e.contains("name") || !e["name"].is_string() ||
            e["name"].get_ref<const std::string&>().empty())
          continue;
        std::optional<std::int64_t> groesse;
        if (e.contains("size") && e["size"].is_number_integer()) groesse = e["size"].get<std::int64_t>();
        liste.push_back(Eintrag{e["name"], e.contains("id") && e["id"].is_string() ? e["id"].get<std::string>() : "",
                                groesse});
      }
    }
    const std::string weiter = j.contains("@odata.nextLink") && j["@odata.nextLink"].is_string()
                                   ? j["@odata.nextLink"].get<std::string>()
                                   : std::string();
    if (weiter.empty()) return liste;
    // The next page carries the bearer token: only to the service's own
    // origin, never to an address an answer makes up.
    if (netz::herkunft(weiter) != eigen) throw BriefkastenFehler("OneDrive-Liste: fremde Adresse");
    url = weiter;
  }
  return liste;
}

std::string OneDrive::lade(const Eintrag& eintrag, std::size_t max_bytes) {
  auto a = ruf("GET", adresse({pc_id, "eingang", eintrag.name}) + ":/content", {}, std::nullopt, max_bytes);
  if (a.status == 302 && a.kopf.count("location")) {
    // The download address is pre-authorised; the token stays with Graph.
    const std::string ziel = a.kopf.at("location");
    if (netz::herkunft(ziel).first != "https" && netz::herkunft(ziel).first != "http")
      throw fehler(a.status, "OneDrive-Laden");
    netz::Optionen o;
    o.header = std::map<std::string, std::string>{};
    o.max_bytes = max_bytes;
    a = netz::anfrage("GET", ziel, o);
  }
  if (a.status != 200) throw fehler(a.status, "OneDrive-Laden");
  return std::move(a.koerper);
}

void OneDrive::loesche(const Eintrag& eintrag) {
  const int s = ruf("DELETE", adresse({pc_id, "eingang", eintrag.name})).status;
  if (s != 200 && s != 204 && s != 404) throw fehler(s, "OneDrive-Loeschen");
}

void OneDrive::lege_quittung(const std::string& notiz_id) {
  const int s = ruf("PUT", adresse({pc_id, "quittung", notiz_id}) + ":/content",
                    {{"Content-Type", "application/octet-stream"}}, std::string())
                    .status;
  if (s != 200 && s != 201) throw fehler(s, "OneDrive-Quittung");
}

bool OneDrive::pruefe_ordner() {
  const int s = ruf("GET", adresse({pc_id})).status;
  if (s == 404) return false;
  if (s != 200) throw fehler(s, "OneDrive-Ordner");
  return true;
}

}  // namespace quorvel::handy::briefkasten::onedrive
