#include "notes/cloud/cloud_api.h"

#include "core/json_text.h"
#include "notes/cloud/abbildung.h"
#include "phone/mailbox/base.h"

#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace {

namespace netz = handy::briefkasten::netz;

// The PC's id as the pairing makes it: base64url or a UUID's letters.
bool pc_id_gueltig(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void id_pruefen(const std::string& id) {
  if (!cloud_gueltig(Json{{"id", id}})) throw std::invalid_argument("keine gültige Kennung");
}

std::string kompakt(const Json& obj) {
  return json_text::dump(obj, {.ensure_ascii = false, .item_separator = ",", .key_separator = ":"});
}

// The kind of the transport's failure, for the state the user sees.
std::string art(const std::exception& e) {
  if (dynamic_cast<const handy::briefkasten::AntwortZuGross*>(&e)) return "AntwortZuGross";
  if (dynamic_cast<const handy::briefkasten::NetzFehler*>(&e)) return "NetzFehler";
  if (dynamic_cast<const handy::briefkasten::BriefkastenFehler*>(&e)) return "BriefkastenFehler";
  return "Fehler";
}

Json objekt_aus(const std::string& koerper) {
  if (koerper.empty()) return Json::object();
  // A title the cloud cut after 80 UTF-16 units may end in half a pair;
  // dropped here, it reads as the uncut original cut on our side.
  Json j = json_text::parse_or_discarded(koerper, {.reject_bom = true, .drop_lone_surrogates = true});
  return !j.is_discarded() && j.is_object() ? j : Json::object();
}

}  // namespace

CloudApi::CloudApi(std::string url, std::string pc_id, std::string lese, handy::relay::AnfrageFn anfrage)
    : basis([&] {
        while (!url.empty() && url.back() == '/') url.pop_back();
        return url + "/v1/notizen/" + pc_id;
      }()),
      pc_id_(std::move(pc_id)),
      lese_(std::move(lese)),
      anfrage_(anfrage ? std::move(anfrage) : handy::relay::standard_anfrage()) {}

std::pair<int, std::variant<Json, std::string>> CloudApi::ruf(std::string_view methode, const std::string& pfad,
                                                              const Json* obj,
                                                              const std::map<std::string, std::string>& extra,
                                                              bool roh, std::size_t max_bytes) {
  if (!pc_id_gueltig(pc_id_)) throw std::invalid_argument("keine gültige PC-Kennung");
  netz::Optionen o;
  std::map<std::string, std::string> kopf{{"Authorization", "Bearer " + lese_}, {"User-Agent", "Quorvel"}};
  for (const auto& [k, v] : extra) kopf[k] = v;
  if (obj) {
    o.daten = kompakt(*obj);
    kopf["Content-Type"] = "application/json";
  }
  o.header = std::move(kopf);
  o.max_bytes = max_bytes;
  o.timeout = ZEITGRENZE;
  netz::Antwort a;
  try {
    a = anfrage_(methode, basis + "/" + pfad, o);
  } catch (const std::exception& e) {
    throw Offline(art(e));
  }
  if (roh && a.status == 200) return {a.status, std::move(a.koerper)};
  return {a.status, objekt_aus(a.koerper)};
}

Antwort CloudApi::ruf_objekt(std::string_view methode, const std::string& pfad, const Json* obj,
                             const std::map<std::string, std::string>& extra, std::size_t max_bytes) {
  auto [status, antwort] = ruf(methode, pfad, obj, extra, false, max_bytes);
  return {status, std::get<Json>(std::move(antwort))};
}

Antwort CloudApi::stand() { return ruf_objekt("GET", "stand"); }

Antwort CloudApi::konto(const std::string& token) {
  return ruf_objekt("POST", "konto", nullptr, {{"X-Quorvel-Token", token}});
}

Antwort CloudApi::liste(long long seit) {
  return ruf_objekt("GET", "liste?seit=" + std::to_string(seit), nullptr, {}, LISTE_MAX);
}

Antwort CloudApi::speichern(const std::string& cloud_id, const Json& felder, std::optional<long long> basis_rev,
                            bool wiederherstellen) {
  id_pruefen(cloud_id);
  Json obj = felder;
  if (basis_rev) obj["basis_rev"] = *basis_rev;
  if (wiederherstellen) obj["wiederherstellen"] = true;
  return ruf_objekt("PUT", "notiz/" + cloud_id, &obj);
}

Antwort CloudApi::loeschen(const std::string& cloud_id) {
  id_pruefen(cloud_id);
  return ruf_objekt("DELETE", "notiz/" + cloud_id);
}

Antwort CloudApi::text(const std::string& text, const std::string& diktat_id, bool drei_hoechste) {
  id_pruefen(diktat_id);
  Json obj = Json::object();
  obj["text"] = ohne_einzelne_surrogate(text);
  obj["drei_hoechste"] = drei_hoechste;
  return ruf_objekt("POST", "text", &obj, {{"X-Diktat-Id", diktat_id}});
}

Antwort CloudApi::wartet() { return ruf_objekt("GET", "wartet"); }

std::pair<int, std::variant<Json, std::string>> CloudApi::wartet_holen(const std::string& id) {
  id_pruefen(id);
  return ruf("GET", "wartet/" + id, nullptr, {}, true, AUDIO_MAX + 1024);
}

Antwort CloudApi::wartet_loeschen(const std::string& id) {
  id_pruefen(id);
  return ruf_objekt("DELETE", "wartet/" + id);
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
