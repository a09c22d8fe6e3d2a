// The updater's surroundings in the program: the framework client on the
// build's feed (packaged runs only), the HTTP client, our resumable
// downloader, the signed notice and the program's folders.
#include <unistd.h>

#include <ctime>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/einstellungen.h"
#include "core/http_client.h"
#include "core/paths.h"
#include "core/version.h"
#include "models/downloader/download.h"
#include "update/aktualisierer.h"
#include "update/killswitch.h"

namespace quorvel::update {

namespace {

// Feed documents are small; a longer answer is no feed.
constexpr std::size_t FEED_HOECHSTENS = 1024 * 1024;

std::string holen(const std::string& url) {
  http::Anfrage a;
  a.url = url;
  a.kopf = {{"User-Agent", "Quorvel-Desktop"}};
  a.frist_s = 15.0;
  a.gesamt_s = 30.0;
  a.hoechstens_bytes = FEED_HOECHSTENS;
  const auto antwort = http::senden(a);
  http::status_pruefen(antwort);
  if (antwort.status < 200 || antwort.status >= 300)
    throw http::HttpFehler(antwort.status, "feed answered " + std::to_string(antwort.status));
  return antwort.body;
}

class Beendet : public std::runtime_error {
 public:
  Beendet() : std::runtime_error("Das Programm endet.") {}
};

void laden(const std::string& url, const std::filesystem::path& ziel, const std::string& sha256,
           std::optional<std::int64_t> groesse, const std::function<void(std::int64_t, std::int64_t)>& fortschritt,
           std::stop_token stop) {
  downloader::Optionen o;
  o.sha256 = sha256;
  o.expected_size = groesse;
  // The token stops the transfer between reports; the partial file stays.
  o.progress.report = [fortschritt, stop](std::int64_t done, std::int64_t total) {
    if (stop.stop_requested()) throw Beendet();
    if (fortschritt) fortschritt(done, total);
  };
  downloader::download(url, ziel.string(), o);
}

}  // namespace

AktualisiererUmgebung standard_umgebung(config::Einstellungen* cfg) {
  AktualisiererUmgebung u;
  u.installiert = version::VERSION;
  u.kanal = branding::KANAL();
  u.gepackt = paths::is_frozen();
  u.jetzt = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  u.hart_beenden = [](int code) { ::_exit(code); };
  u.vorladen = laden;
  try {
    u.appdata = config::appdata_dir();
  } catch (...) {
  }
  const std::string installiert = u.installiert;
  u.manager = [installiert]() -> std::unique_ptr<platform::UpdateManager> {
    const std::string wurzel = installations_wurzel();
    if (wurzel.empty()) throw std::runtime_error("keine Installationswurzel");
    platform::UpdateTransport t;
    t.holen = holen;
    t.laden = [](const std::string& url, const std::filesystem::path& ziel, const std::string& sha,
                 std::int64_t groesse, const std::function<void(std::int64_t, std::int64_t)>& f) {
      laden(url, ziel, sha, groesse > 0 ? std::optional<std::int64_t>(groesse) : std::nullopt, f, {});
    };
    return platform::update_manager(feed_basis(), wurzel, installiert, platform::UpdateOptionen{}, std::move(t));
  };
  const std::string ver = u.installiert;
  u.aushang = [cfg, ver]() -> Json {
    if (!cfg) return Json::object();
    return killswitch::evaluate(ver, *cfg).second;
  };
  u.ks_status = [cfg, ver]() -> std::string {
    if (!cfg) throw std::runtime_error("keine Einstellungen");
    return killswitch::evaluate(ver, *cfg).first;
  };
  u.payload = []() -> Json {
    const auto p = killswitch::_cached_payload();
    return p ? *p : Json();
  };
  return u;
}

}  // namespace quorvel::update
