#include "phone/mailbox/dropbox.h"

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "phone/handy/krypto.h"

namespace quorvel::handy::briefkasten::dropbox {
namespace {

using Json = nlohmann::ordered_json;

std::string ohne_schraegstrich(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A page of a listing; anything but an object of the expected shape fails
// the whole listing.
Json seite_aus(const std::string& body) {
  if (!krypto::ist_utf8(body)) throw BriefkastenFehler("Dropbox-Liste: unerwartete Antwort");
  Json j = json_text::parse_or_discarded(body);
  if (j.is_discarded() || !j.is_object()) throw BriefkastenFehler("Dropbox-Liste: unerwartete Antwort");
  return j;
}

}  // namespace

oauth::OAuthKonfig konfig(const std::string& client_id, const KonfigOptionen& o) {
  return oauth::OAuthKonfig{KENNUNG,   o.auth_url, o.token_url, "files.content.read files.content.write",
                            client_id, "",         {{"token_access_type", "offline"}},
                            "127.0.0.1", o.port};
}

std::string api_arg(const Json& obj) {
  return json_text::dump(obj, {.ensure_ascii = true, .item_separator = ",", .key_separator = ":"});
}

Dropbox::Dropbox(std::shared_ptr<oauth::TokenHalter> halter_, std::string pc_id_, std::string api_, std::string content_)
    : OAuthBriefkasten(std::move(halter_), std::move(pc_id_)),
      api(ohne_schraegstrich(std::move(api_))),
      content(ohne_schraegstrich(std::move(content_))) {}

netz::Antwort Dropbox::json_ruf(const std::string& weg, const Json& obj) const {
  return ruf("POST", api + "/" + weg, {{"Content-Type", "application/json"}}, json_text::dump(obj));
}

std::vector<Eintrag> Dropbox::liste_eingang() {
  auto a = json_ruf("files/list_folder", Json{{"path", "/" + pc_id + "/eingang"}});
  if (a.status == 409) return {};
  if (a.status != 200) throw fehler(a.status, "Dropbox-Liste");
  std::vector<Eintrag> liste;
  for (int seite = 0;; ++seite) {
    const Json j = seite_aus(a.koerper);
    if (j.contains("entries") && !j["entries"].is_null()) {
      for (const Json& e : j["entries"]) {
        if (!e.is_object()) throw BriefkastenFehler("Dropbox-Liste: unerwartete Antwort");
        if (e.value(".tag", Json()) != "file" || !e.contains("name") || !e["name"].is_string() ||
            e["name"].get_ref<const std::string&>().empty())
          continue;
        std::optional<std::int64_t> groesse;
        if (e.contains("size") && e["size"].is_number_integer()) groesse = e["size"].get<std::int64_t>();
        const std::string ref = e.contains("path_display") && e["path_display"].is_string() ? e["path_display"].get<std::string>() : "";
        liste.push_back(Eintrag{e["name"], ref, groesse});
      }
    }
    if (!(j.contains("has_more") && j["has_more"] == true) || seite + 1 >= MAX_SEITEN) return liste;
    if (!j.contains("cursor") || !j["cursor"].is_string()) throw BriefkastenFehler("Dropbox-Liste: unerwartete Antwort");
    a = json_ruf("files/list_folder/continue", Json{{"cursor", j["cursor"]}});
    if (a.status != 200) throw fehler(a.status, "Dropbox-Liste");
  }
}

std::string Dropbox::lade(const Eintrag& eintrag, std::size_t max_bytes) {
  auto a = ruf("POST", content + "/files/download",
               {{"Dropbox-API-Arg", api_arg(Json{{"path", "/" + pc_id + "/eingang/" + eintrag.name}})}}, std::nullopt,
               max_bytes);
  if (a.status != 200) throw fehler(a.status, "Dropbox-Laden");
  return std::move(a.koerper);
}

void Dropbox::loesche(const Eintrag& eintrag) {
  const int s = json_ruf("files/delete_v2", Json{{"path", "/" + pc_id + "/eingang/" + eintrag.name}}).status;
  if (s != 200 && s != 409) throw fehler(s, "Dropbox-Loeschen");
}

void Dropbox::lege_quittung(const std::string& notiz_id) {
  const Json arg{{"path", "/" + pc_id + "/quittung/" + notiz_id}, {"mode", "overwrite"}, {"mute", true}};
  const int s = ruf("POST", content + "/files/upload",
                    {{"Content-Type", "application/octet-stream"}, {"Dropbox-API-Arg", api_arg(arg)}}, std::string())
                    .status;
  if (s != 200) throw fehler(s, "Dropbox-Quittung");
}

bool Dropbox::pruefe_ordner() {
  const int s = json_ruf("files/get_metadata", Json{{"path", "/" + pc_id}}).status;
  if (s == 409) return false;
  if (s != 200) throw fehler(s, "Dropbox-Ordner");
  return true;
}

}  // namespace quorvel::handy::briefkasten::dropbox
