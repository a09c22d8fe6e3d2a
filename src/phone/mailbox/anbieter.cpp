#include "phone/mailbox/anbieter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "phone/mailbox/cloud_ids.h"
#include "phone/mailbox/dropbox.h"
#include "phone/mailbox/gdrive.h"
#include "phone/mailbox/nextcloud.h"
#include "phone/mailbox/onedrive.h"

namespace quorvel::handy::briefkasten::anbieter {
namespace {

using Json = nlohmann::ordered_json;

std::string nimm(Endpunkte& e, const char* name, std::string standard) {
  const auto it = e.find(name);
  if (it == e.end()) return standard;
  std::string wert = it->second;
  e.erase(it);
  return wert;
}

std::string eintrag(const Json& geheim, const char* name) {
  if (!geheim.is_object() || !geheim.contains(name)) throw std::invalid_argument(std::string("Eintrag fehlt: ") + name);
  return geheim[name].is_string() ? geheim[name].get<std::string>() : geheim[name].dump();
}

}  // namespace

const std::map<std::string, std::string>& namen() {
  static const std::map<std::string, std::string> n = {
      {"gdrive", "Google Drive"}, {"onedrive", "OneDrive"}, {"dropbox", "Dropbox"}, {"nextcloud", "Nextcloud"}};
  return n;
}

std::vector<std::string> verfuegbare() {
  std::vector<std::string> aus;
  for (const char* k : ANBIETER)
    if (cloud_ids::verfuegbar(k)) aus.emplace_back(k);
  return aus;
}

oauth::OAuthKonfig oauth_konfig(const std::string& kennung, const Endpunkte& endpunkte) {
  Endpunkte e = endpunkte;
  const std::string id = cloud_ids::client_id(kennung);
  int port = cloud_ids::loopback_port(kennung);
  e.erase("api");
  e.erase("content");
  if (const auto it = e.find("port"); it != e.end()) {
    port = std::stoi(it->second);
    e.erase(it);
  }
  oauth::OAuthKonfig k;
  if (kennung == "gdrive") {
    gdrive::KonfigOptionen o;
    o.auth_url = nimm(e, "auth_url", o.auth_url);
    o.token_url = nimm(e, "token_url", o.token_url);
    o.port = port;
    k = gdrive::konfig(id, cloud_ids::client_secret(kennung), o);
  } else if (kennung == "onedrive") {
    onedrive::KonfigOptionen o;
    o.auth_url = nimm(e, "auth_url", o.auth_url);
    o.token_url = nimm(e, "token_url", o.token_url);
    o.redirect_host = nimm(e, "redirect_host", o.redirect_host);
    o.port = port;
    k = onedrive::konfig(id, o);
  } else if (kennung == "dropbox") {
    dropbox::KonfigOptionen o;
    o.auth_url = nimm(e, "auth_url", o.auth_url);
    o.token_url = nimm(e, "token_url", o.token_url);
    o.port = port;
    k = dropbox::konfig(id, o);
  } else {
    throw std::invalid_argument(kennung);
  }
  if (!e.empty()) throw std::invalid_argument(e.begin()->first);
  return k;
}

std::unique_ptr<Briefkasten> baue(const std::string& kennung, const Json& geheim, const std::string& pc_id,
                                  std::function<void(const std::string&)> bei_neuem_refresh, const Endpunkte& e) {
  if (kennung == "nextcloud")
    return std::make_unique<nextcloud::Nextcloud>(eintrag(geheim, "server"), eintrag(geheim, "nutzer"),
                                                  eintrag(geheim, "app_passwort"), pc_id);
  const auto konf = oauth_konfig(kennung, e);
  auto halter = std::make_shared<oauth::TokenHalter>(konf, eintrag(geheim, "refresh_token"), std::move(bei_neuem_refresh));
  const auto api = [&](const char* standard) { return e.count("api") ? e.at("api") : std::string(standard); };
  if (kennung == "gdrive") return std::make_unique<gdrive::GDrive>(halter, pc_id, api(gdrive::API));
  if (kennung == "onedrive") return std::make_unique<onedrive::OneDrive>(halter, pc_id, api(onedrive::API));
  return std::make_unique<dropbox::Dropbox>(halter, pc_id, api(dropbox::API),
                                            e.count("content") ? e.at("content") : std::string(dropbox::CONTENT));
}

Json anmelden(const std::string& kennung, const AnmeldeOptionen& o) {
  if (kennung == "nextcloud") {
    nextcloud::LoginOptionen l;
    l.open_browser = o.open_browser;
    l.timeout = o.timeout;
    l.abbruch = o.abbruch;
    const Json r = nextcloud::login_flow(o.server, l);
    return Json{{"server", r["server"]}, {"nutzer", r["nutzer"]}, {"app_passwort", r["app_passwort"]}};
  }
  if (std::find(ANBIETER.begin(), ANBIETER.end(), kennung) == ANBIETER.end() || !cloud_ids::verfuegbar(kennung))
    throw BriefkastenFehler("Anbieter nicht eingerichtet");
  oauth::AnmeldeOptionen a;
  a.timeout = o.timeout;
  a.open_browser = o.open_browser;
  a.abbruch = o.abbruch;
  const auto satz = oauth::anmelden(oauth_konfig(kennung, o.endpunkte), a);
  return Json{{"refresh_token", satz.refresh_token}};
}

}  // namespace quorvel::handy::briefkasten::anbieter
