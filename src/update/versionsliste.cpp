// The feed's version manifest: the release notes of an offered update.
#include <mutex>

#include "core/branding.h"
#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/utf8_text.h"
#include "update/aktualisierer.h"

namespace quorvel::update {
namespace {

std::mutex url_lock;
std::optional<std::string> test_url;

std::string feed_url() {
  const std::lock_guard l(url_lock);
  return test_url ? *test_url : branding::UPDATE_FEED_URL();
}

using Json = nlohmann::ordered_json;

std::string textform(const Json& w) { return w.is_string() ? w.get<std::string>() : w.dump(); }

std::optional<Json> holen(double timeout) {
  http::Anfrage a;
  a.url = feed_url() + "/versions.json";
  a.kopf = {{"User-Agent", "Quorvel-Desktop"}};
  a.frist_s = timeout;
  a.gesamt_s = timeout;
  a.hoechstens_bytes = 1024 * 1024;
  const auto antwort = http::senden(a);
  if (antwort.status < 200 || antwort.status >= 300) return std::nullopt;
  if (text::repair_utf8(antwort.body) != antwort.body) return std::nullopt;
  Json j = json_text::parse_or_discarded(antwort.body, {.reject_bom = false});
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

void setze_feed_url(std::optional<std::string> url) {
  const std::lock_guard l(url_lock);
  test_url = std::move(url);
}

std::string feed_basis() { return feed_url(); }

std::optional<Json> versions_manifest(double timeout) {
  try {
    auto j = holen(timeout);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> Aktualisierer::release_notes(const std::string& version, const std::string& sprache) const {
  try {
    if (version.empty()) return {};
    const auto manifest = holen(6.0);
    if (!manifest || !manifest->is_object()) return {};
    const auto it = manifest->find("versionen");
    if (it == manifest->end() || it->is_null()) return {};
    if (!it->is_array()) return {};
    const Json* eintrag = nullptr;
    for (const auto& e : *it) {
      // An entry of the wrong kind before the wanted one spoils the manifest.
      if (!e.is_object()) return {};
      if (e.contains("version") && textform(e["version"]) == version) {
        eintrag = &e;
        break;
      }
    }
    if (!eintrag) return {};
    const auto liste = [&](const char* k) -> const Json* {
      const auto f = eintrag->find(k);
      return f != eintrag->end() && f->is_array() && !f->empty() ? &*f : nullptr;
    };
    const Json* gewaehlt = text::lower_utf8(sprache).starts_with("de") ? liste("aenderungen_de") : nullptr;
    if (!gewaehlt) gewaehlt = liste("aenderungen");
    std::vector<std::string> out;
    if (!gewaehlt) return out;
    for (const auto& p : *gewaehlt) {
      const std::string t = p.is_null() ? std::string() : textform(p);
      if (text::strip_utf8(t).empty()) continue;
      out.push_back(t);
      if (out.size() == 6) break;
    }
    return out;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::update
