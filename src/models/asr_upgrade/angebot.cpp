// The service's fields and threads, the size quote, the inspection of files
// already present and the status record.

#include <algorithm>
#include <chrono>

#include "core/json_wert.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "models/engine_provision/gepinnt.h"

namespace quorvel::asr_upgrade {
namespace {

model_manager::Lang sprache(const Json& wert, std::string& halter) {
  if (wert.is_null()) return std::nullopt;
  halter = json_wert::als_text(wert);
  return std::string_view(halter);
}

}  // namespace

UpgradeService::UpgradeService(config::Config& cfg_, Hooks hooks)
    : cfg(cfg_),
      hooks_(std::move(hooks)),
      uhr_(hooks_.uhr ? hooks_.uhr : platform::system_clock()),
      _cancel(*uhr_),
      _runtime_variant(asr_policy::runtime_variant(cfg_)) {
  if (!hooks_.model_plan) hooks_.model_plan = model_manager::download_plan;
  if (!hooks_.runtime_plan) hooks_.runtime_plan = engine_provision::pinned_download_plan;
}

UpgradeService::~UpgradeService() {
  stopp_ = true;
  _cancel.setzen();
  // A switch that ends while we wait may still start one inspection.
  faeden_.beenden();
}

void UpgradeService::set_changed(std::function<void(const Status&)> neu) {
  std::lock_guard lock(changed_m_);
  changed = std::move(neu);
}

bool UpgradeService::warten(double frist_s) {
  // A worker may start an inspection as it ends; that one is waited for too.
  return faeden_.warten(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(frist_s)));
}

bool UpgradeService::beschaeftigt() const {
  return std::find(BESCHAEFTIGT.begin(), BESCHAEFTIGT.end(), _state) != BESCHAEFTIGT.end();
}

std::optional<std::string> UpgradeService::variante() {
  if (auto v = asr_policy::runtime_variant(cfg)) return v;
  std::lock_guard lock(_lock);
  if (_runtime_variant && !_runtime_variant->empty()) return _runtime_variant;
  return std::nullopt;
}

Json UpgradeService::ziel(const Patch& patch) {
  Json ziel = cfg.kopie();
  if (!ziel.is_object()) ziel = Json::object();
  for (const auto& [key, wert] : patch.items()) ziel[key] = wert;
  return ziel;
}

Quote UpgradeService::_quote() {
  if (!asr_policy::upgrade_allowed(cfg)) return std::pair<std::int64_t, std::int64_t>{0, 0};
  try {
    std::string halter;
    const model_manager::Lang lang = sprache(cfg.get("language", "de"), halter);
    const std::string backend = json_wert::als_text(cfg.get("backend", "whispercpp"));
    const model_manager::Plan plan = hooks_.model_plan(lang, backend, asr_policy::FULL);
    std::int64_t fehlend = plan.remaining;
    std::int64_t noetig = plan.disk;
    if (cfg.get("backend", nullptr) == "whispercpp" && !json_wert::wahr(cfg.get("whispercpp_exe", ""))) {
      if (auto v = variante()) {
        const Json laufzeit = hooks_.runtime_plan(*v);
        fehlend += laufzeit.at("remaining").get<std::int64_t>();
        noetig += laufzeit.at("disk").get<std::int64_t>();
      }
    }
    return std::pair{fehlend, noetig};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Quote UpgradeService::_quote_zwischengespeichert() {
  const platform::Micros jetzt = uhr_->now();
  if (beschaeftigt() && _quote_cache && jetzt - _quote_cache->first < QUOTE_GUELTIG_S) {
    return _quote_cache->second;
  }
  Quote quote = _quote();
  _quote_cache = std::pair{jetzt, quote};
  return quote;
}

bool UpgradeService::quote_bereit(const Quote& quote) {
  const bool ohne_laufzeit = cfg.get("backend", nullptr) != "whispercpp" ||
                             json_wert::wahr(cfg.get("whispercpp_exe", "")) || variante().has_value();
  if (!ohne_laufzeit) return false;
  if (hooks_.inspect && _quote_context != _context()) return false;
  return quote.has_value();
}

Status UpgradeService::info() {
  std::lock_guard lock(_lock);
  Status s;
  const Quote quote = _quote_zwischengespeichert();
  s.active_profile = asr_policy::profile(cfg);
  s.busy = beschaeftigt();
  const bool bereit = quote_bereit(quote);
  s.applicable = asr_policy::NEUES_PELKO_AUSGELIEFERT() && asr_policy::upgrade_allowed(cfg);
  s.available = s.active_profile == asr_policy::LEGACY && s.applicable && bereit;
  s.state = _state;
  s.done = _done;
  s.total = _total;
  s.verify_done = _vdone;
  s.verify_total = _vtotal;
  if (quote) {
    s.missing_bytes = quote->first;
    s.required_bytes = quote->second;
  }
  s.error = _error;
  s.approved = cfg.get("asr_upgrade_approved", "") == asr_policy::UPGRADE_ID;
  s.previous_files_removed = json_wert::wahr(cfg.get("asr_previous_files_removed", false));
  s.can_rollback = s.applicable && s.active_profile == asr_policy::FULL &&
                   json_wert::wahr(cfg.get("asr_previous", Json::object()));
  return s;
}

void UpgradeService::refresh_quote() {
  if (!hooks_.inspect || stopp_ || !asr_policy::upgrade_allowed(cfg)) return;
  std::lock_guard lock(_lock);
  Kontext kontext = _context();
  if (_quote_context == kontext) return;
  if (_quote_thread.laeuft()) return;
  const Json kopie = cfg.kopie();
  Json ziel_daten = ziel(asr_policy::activation_patch(config::ObjektQuelle(kopie)));
  _quote_thread = faeden_.starten([this, kontext, ziel_daten = std::move(ziel_daten)]() mutable {
    pruefen(std::move(kontext), std::move(ziel_daten));
  });
}

void UpgradeService::pruefen(Kontext kontext, Json ziel_daten) {
  try {
    downloader::Progress abbruch;
    abbruch.report = [this](std::int64_t, std::int64_t) {
      if (stopp_) throw model_manager::Abgebrochen();
    };
    const std::optional<std::string> geprueft = hooks_.inspect(ziel_daten, abbruch);
    {
      std::lock_guard lock(_lock);
      if (_context() == kontext) {
        if (geprueft && !geprueft->empty()) _runtime_variant = geprueft;
        _quote_context = kontext;
      }
    }
    _publish();
  } catch (const std::exception&) {
    bool busy = false;
    {
      std::lock_guard lock(_lock);
      busy = beschaeftigt();
    }
    // A running preparation or return must not end in "error" because the
    // quote could not be refreshed beside it.
    if (busy) {
      protokoll("modell pruefung fehlgeschlagen (" + fehlercode(std::current_exception()) + ")");
    } else if (!stopp_) {
      _failure(std::current_exception());
    }
  }
  {
    std::lock_guard lock(_lock);
    _quote_thread = {};
  }
  if (!stopp_ && _context() != kontext) refresh_quote();
}

void UpgradeService::set_runtime_variant(const std::string& variant) {
  if (variant != "cuda" && variant != "vulkan" && variant != "cpu") return;
  {
    std::lock_guard lock(_lock);
    _runtime_variant = variant;
  }
  _publish();
}

}  // namespace quorvel::asr_upgrade
