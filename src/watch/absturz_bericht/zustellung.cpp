// Whether the pending crash report goes out with the token refresh, its
// removal, and the daily cap.
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>

#include "core/json_text.h"
#include "core/local_time.h"
#include "core/logging.h"
#include "watch/absturz/gemeinsam.h"
#include "watch/absturz_bericht.h"

namespace quorvel::absturz_bericht {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}
std::function<bool()>& erlaubt_quelle() {
  static std::function<bool()> f;
  return f;
}
std::function<std::pair<std::string, double>()>& rahmen_quelle() {
  static std::function<std::pair<std::string, double>()> f;
  return f;
}

bool erlaubt() noexcept {
  std::function<bool()> f;
  {
    std::lock_guard lock(sperre());
    f = erlaubt_quelle();
  }
  try {
    return f && f();
  } catch (...) {
    return false;
  }
}

Json cfg_get(const config::Quelle* config, const std::string& key, const Json& vorgabe) {
  if (!config) return vorgabe;
  try {
    return config->get(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

// The stored day as text; missing, empty, zero or false count as empty.
std::string gespeicherter_tag(const config::Quelle* config) {
  Json tag = cfg_get(config, "absturz_gesendet_tag", "");
  if (tag.is_null() || (tag.is_boolean() && !tag.get<bool>()) || (tag.is_number() && tag.get<double>() == 0)) return {};
  if (tag.is_string()) return tag.get<std::string>();
  if (tag.is_boolean()) return "True";
  return json_text::dump(tag);
}

long long gespeicherte_zahl(const config::Quelle* config) {
  return _als_int(cfg_get(config, "absturz_gesendet_n", 0)).value_or(0);
}

double jetzt_oder(std::optional<double> jetzt) { return jetzt.value_or(absturz::intern::jetzt_s()); }

}  // namespace

void set_freigabe(std::function<bool()> ok, std::function<std::pair<std::string, double>()> rahmen) {
  std::lock_guard lock(sperre());
  erlaubt_quelle() = std::move(ok);
  rahmen_quelle() = std::move(rahmen);
}

std::pair<std::string, double> _freigabe_rahmen() noexcept {
  std::function<std::pair<std::string, double>()> f;
  {
    std::lock_guard lock(sperre());
    f = rahmen_quelle();
  }
  try {
    if (f) return f();
  } catch (...) {
  }
  return {"", std::numeric_limits<double>::infinity()};
}

std::filesystem::path _ausstehend_pfad(const std::filesystem::path& appdata) {
  return appdata / std::string(AUSSTEHEND_DATEI);
}

std::optional<Json> ausstehend(const std::filesystem::path& appdata) noexcept {
  try {
    std::string roh;
    {
      std::ifstream in(_ausstehend_pfad(appdata), std::ios::binary);
      if (!in) return std::nullopt;
      roh.assign(std::istreambuf_iterator<char>(in), {});
    }
    Json w = json_text::parse(roh);
    if (!w.is_object() || w.empty()) return std::nullopt;
    return w;
  } catch (...) {
    return std::nullopt;
  }
}

void erledigt(const std::filesystem::path& appdata) noexcept {
  std::error_code ec;
  std::filesystem::remove(_ausstehend_pfad(appdata), ec);
  if (ec) logging::get("absturz_bericht").debug("absturz: {}", ec.message());
}

std::string tagesschluessel(std::optional<double> jetzt) {
  auto zeit = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(jetzt_oder(jetzt))));
  return local_time::format(zeit, "%Y-%m-%d");
}

bool faellig(config::Quelle* config, const std::filesystem::path& appdata, std::optional<double> jetzt) {
  const double nun = jetzt_oder(jetzt);
  auto bericht = ausstehend(appdata);
  if (!bericht) return false;
  auto zeit = _als_int(bericht->value("passiert_at", Json()));
  if (!zeit) zeit = _als_int(bericht->value("start_ts", Json()));
  if (!zeit) {
    std::error_code ec;
    auto geaendert = std::filesystem::last_write_time(_ausstehend_pfad(appdata), ec);
    if (!ec) {
      auto sys = std::chrono::file_clock::to_sys(geaendert);
      zeit = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    }
  }
  if (zeit && nun - static_cast<double>(*zeit) > MAX_ALTER_S) {
    erledigt(appdata);
    return false;
  }
  if (!erlaubt()) return false;
  auto [marke, seit] = _freigabe_rahmen();
  const Json& konto = bericht->value("konto", Json());
  std::string konto_text = konto.is_string() ? konto.get<std::string>() : "";
  if (konto_text != marke || !zeit || static_cast<double>(*zeit) < seit) {
    erledigt(appdata);
    return false;
  }
  if (gespeicherter_tag(config) != tagesschluessel(nun)) return true;
  return gespeicherte_zahl(config) < TAGESDECKEL;
}

void vermerke_gesendet(config::Einstellungen* config, std::optional<double> jetzt) {
  const std::string tag = tagesschluessel(jetzt);
  const long long n = gespeicherter_tag(config) == tag ? gespeicherte_zahl(config) + 1 : 1;
  if (!config) return;
  config->set("absturz_gesendet_tag", tag);
  config->set("absturz_gesendet_n", n);
}

}  // namespace quorvel::absturz_bericht
