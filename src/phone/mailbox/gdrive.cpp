#include "phone/mailbox/gdrive.h"

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/mailbox/wahrheit.h"

namespace quorvel::handy::briefkasten::gdrive {
namespace {

using Json = nlohmann::json;
constexpr const char* ORDNER_TYP = "application/vnd.google-apps.folder";

std::string ohne_schraegstrich(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

Json json_aus(const std::string& body, const char* was) {
  Json j = krypto::ist_utf8(body) ? Json(json_text::parse_or_discarded(body)) : Json();
  if (!j.is_object()) throw BriefkastenFehler(std::string(was) + ": unerwartete Antwort");
  return j;
}

std::string verbunden(const std::vector<std::string>& namen, std::size_t bis) {
  std::string aus;
  for (std::size_t i = 0; i < bis; ++i) aus += (i ? "/" : "") + namen[i];
  return aus;
}

}  // namespace

oauth::OAuthKonfig konfig(const std::string& client_id, const std::string& client_secret, const KonfigOptionen& o) {
  return oauth::OAuthKonfig{KENNUNG,   o.auth_url,    o.token_url,
                            SCOPE,     client_id,     client_secret,
                            {{"access_type", "offline"}, {"prompt", "consent select_account"}},
                            "127.0.0.1", o.port};
}

std::string q(std::string_view text) {
  std::string aus;
  for (char c : text) {
    if (c == '\\') {
      aus += "\\\\";
    } else if (c == '\'') {
      aus += "\\'";
    } else {
      aus += c;
    }
  }
  return aus;
}

GDrive::GDrive(std::shared_ptr<oauth::TokenHalter> halter_, std::string pc_id_, std::string api_)
    : OAuthBriefkasten(std::move(halter_), std::move(pc_id_)), api(ohne_schraegstrich(std::move(api_))) {}

std::vector<Json> GDrive::liste(const std::string& abfrage, const std::string& felder) {
  std::vector<Json> aus;
  std::string seite;
  for (int n = 0; n < MAX_SEITEN; ++n) {
    std::vector<std::pair<std::string, std::string>> p = {
        {"q", abfrage}, {"fields", "nextPageToken," + felder}, {"pageSize", "200"}, {"spaces", "drive"}};
    if (!seite.empty()) p.emplace_back("pageToken", seite);
    const auto a = ruf("GET", api + "/files?" + netz::form(p));
    if (a.status != 200) throw fehler(a.status, "Drive-Liste");
    const Json j = json_aus(a.koerper, "Drive-Liste");
    if (j.contains("files") && j["files"].is_array())
      for (const auto& f : j["files"]) aus.push_back(f);
    seite = j.contains("nextPageToken") && j["nextPageToken"].is_string() ? j["nextPageToken"].get<std::string>() : "";
    if (seite.empty()) break;
  }
  return aus;
}

std::string GDrive::anlegen(const nlohmann::ordered_json& metadaten, const char* was) {
  const auto a = ruf("POST", api + "/files?fields=id", {{"Content-Type", "application/json"}}, json_text::dump(metadaten));
  if (a.status != 200) throw fehler(a.status, was);
  return a.koerper;
}

std::optional<std::string> GDrive::ordner(const std::vector<std::string>& pfad, bool neu) {
  if (const auto it = ids_.find(verbunden(pfad, pfad.size())); it != ids_.end()) return it->second;
  std::optional<std::string> eltern;
  for (std::size_t i = 0; i < pfad.size(); ++i) {
    const std::string schluessel = verbunden(pfad, i + 1);
    if (const auto it = ids_.find(schluessel); it != ids_.end()) {
      eltern = it->second;
      continue;
    }
    std::string abfrage = "name = '" + q(pfad[i]) + "' and mimeType = '" + ORDNER_TYP + "' and trashed = false";
    if (eltern) abfrage += " and '" + *eltern + "' in parents";
    const auto treffer = liste(abfrage);
    if (!treffer.empty() && treffer[0].is_object() && treffer[0].contains("id") && treffer[0]["id"].is_string()) {
      eltern = treffer[0]["id"].get<std::string>();
    } else {
      if (!neu || !eltern) return std::nullopt;
      const nlohmann::ordered_json meta{{"name", pfad[i]}, {"mimeType", ORDNER_TYP}, {"parents", {*eltern}}};
      const Json j = json_aus(anlegen(meta, "Drive-Ordner anlegen"), "Drive-Ordner anlegen");
      if (!j.contains("id") || !j["id"].is_string()) throw BriefkastenFehler("Drive-Ordner anlegen: unerwartete Antwort");
      eltern = j["id"].get<std::string>();
    }
    ids_[schluessel] = *eltern;
  }
  return eltern;
}

std::vector<Eintrag> GDrive::liste_eingang() {
  const auto eingang = ordner({WURZEL, pc_id, "eingang"});
  if (!eingang) return {};
  std::vector<Eintrag> aus;
  for (const Json& f : liste("'" + *eingang + "' in parents and trashed = false")) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || f["name"].get_ref<const std::string&>().empty())
      continue;
    std::optional<std::int64_t> groesse;
    // Drive writes sizes as decimal text; a value that reads false counts
    // as no size, so "0" is 0 but 0 is none.
    if (f.contains("size") && wahr(f["size"])) {
      const Json& s = f["size"];
      if (s.is_number_integer()) {
        groesse = s.get<std::int64_t>();
      } else if (s.is_string()) {
        try {
          groesse = std::stoll(s.get<std::string>());
        } catch (const std::exception&) {
          throw BriefkastenFehler("Drive-Liste: unerwartete Antwort");
        }
      }
    }
    aus.push_back(Eintrag{f["name"], f.contains("id") && f["id"].is_string() ? f["id"].get<std::string>() : "", groesse});
  }
  return aus;
}

std::string GDrive::lade(const Eintrag& eintrag, std::size_t max_bytes) {
  auto a = ruf("GET", api + "/files/" + netz::segment(eintrag.ref) + "?alt=media", {}, std::nullopt, max_bytes);
  if (a.status != 200) throw fehler(a.status, "Drive-Laden");
  return std::move(a.koerper);
}

void GDrive::loesche(const Eintrag& eintrag) {
  const int s = ruf("DELETE", api + "/files/" + netz::segment(eintrag.ref)).status;
  if (s != 200 && s != 204 && s != 404) throw fehler(s, "Drive-Loeschen");
}

void GDrive::lege_quittung(const std::string& notiz_id) {
  const auto id = ordner({WURZEL, pc_id, "quittung"}, true);
  if (!id) throw BriefkastenFehler("Drive: Ordner der Kopplung fehlt");
  anlegen(nlohmann::ordered_json{{"name", notiz_id}, {"parents", {*id}}}, "Drive-Quittung");
}

bool GDrive::pruefe_ordner() { return ordner({WURZEL, pc_id}).has_value(); }

}  // namespace quorvel::handy::briefkasten::gdrive
