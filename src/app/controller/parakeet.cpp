// The Parakeet engine's bookkeeping in the settings: the engine it was
// switched on from, the reason of its last failed set-up and the attempts
// counted against that reason's budget. A fallback writes nothing before the
// previous engine has loaded, so the settings never name an engine that has
// not just run on this PC, and every failure is told at most once.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_bereitstellung.h"
#include "app/engines/engine_fabrik.h"
#include "app/engines/engine_meldungen.h"
#include "app/engines/parakeet_anlaeufe.h"
#include "app/fenster/t_oder.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"
#include "platform/backend.h"

namespace quorvel::controller {
namespace {

// The kind the engine identity names first; "" without one.
std::string art_von(const std::string& identitaet) {
  const Json id = Json::parse(identitaet, nullptr, false);
  return id.is_array() && !id.empty() && id[0].is_string() ? id[0].get<std::string>() : std::string();
}

void stoppen(const std::shared_ptr<recogniser::Recogniser>& e) noexcept {
  try {
    if (e) e->stop();
  } catch (...) {
    // Going either way.
  }
}

bool verbunden() noexcept {
  try {
    return downloader::verbindung_da();
  } catch (...) {
    return true;
  }
}

// The previous engine, built from `probe` and loaded; on a Vulkan build that
// cannot run here the server's processor build takes over in `probe`.
struct Beweis {
  std::shared_ptr<recogniser::Recogniser> engine;
  std::optional<ladepruefung::VulkanUntauglich> vulkan_weg;
  double lade_ms = 0.0;
};

}  // namespace

void Controller::_parakeet_notiz(Json& data) {
  if (!data.is_object() || config::text_von(config::ObjektQuelle(data), "backend") != "parakeet") return;
  const std::string art = art_von(engine_id_.get());
  std::string alt = art == "gpu" ? "whispercpp" : art == "cpu" ? "faster-whisper" : "";
  // Right after the start no identity may exist yet; the running engine
  // tells where the user comes from.
  if (alt.empty() && art != "parakeet") {
    if (const auto e = engine()) alt = app_engines::_backend_der_engine(*e);
  }
  if (alt.empty()) return;
  const Json werte{{"parakeet_backend_vorher", alt}, {"parakeet_fallback_grund", ""}, {"parakeet_anlaeufe", 0}};
  {
    config::Config& cfg = *config_;
    auto tx = cfg.transaction();
    for (const auto& [key, wert] : werte.items()) cfg.set(key, wert);
    cfg.save();
  }
  for (const auto& [key, wert] : werte.items()) data[key] = wert;
}

void Controller::_parakeet_erfolg() {
  config::Config& cfg = *config_;
  if (config::text_von(cfg, "backend") != "parakeet") return;
  if (config::text_von(cfg, "parakeet_fallback_grund").empty() && app_engines::parakeet_anlaeufe(cfg) == 0) return;
  auto tx = cfg.transaction();
  cfg.set("parakeet_fallback_grund", "");
  cfg.set("parakeet_anlaeufe", 0);
  cfg.save();
}

bool Controller::_parakeet_rueckfall(std::exception_ptr exc) {
  std::lock_guard einzeln(parakeet_rueckfall_lock_);
  config::Config& cfg = *config_;
  if (config::text_von(cfg, "backend") != "parakeet") return false;
  std::string zurueck = config::text_von(cfg, "parakeet_backend_vorher");
  if (zurueck != "whispercpp" && zurueck != "faster-whisper") zurueck = "whispercpp";

  Beweis beweis;
  try {
    const auto& wege = bausteine_.verwaltung.bereitstellung;
    app_engines::Einstellungsabbild probe(cfg);
    probe.set("backend", zurueck);
    const auto laden = [&] {
      beweis.engine = std::shared_ptr<recogniser::Recogniser>(bausteine_.verwaltung.build_engine(probe));
      const double start = platform::clock()->seconds();
      beweis.engine->ensure_loaded();
      beweis.lade_ms = (platform::clock()->seconds() - start) * 1000.0;
    };
    try {
      laden();
    } catch (const ladepruefung::VulkanUntauglich& e) {
      if (zurueck != "whispercpp") throw;
      stoppen(beweis.engine);
      beweis.vulkan_weg = e;
      probe.set("engine_variant", "cpu");
      const bool gepinnt = asr_policy::pinned_runtime(probe);
      if (wege.needs_provision(probe, wege.frozen(), gepinnt)) wege.provision_for_config(probe, {}, gepinnt);
      laden();
    }
  } catch (const std::exception&) {
    stoppen(beweis.engine);
    verdrahtung::log_internal("parakeet_rueckfall", std::current_exception());
    return false;
  }

  std::string grund = downloader::grund_von(exc);
  if (grund.empty()) grund = "fehler";
  const int budget = app_engines::parakeet_budget(grund);
  const int anlaeufe = budget > 0 ? app_engines::parakeet_anlaeufe(cfg) + 1 : 0;
  const bool wieder = budget > 0 && anlaeufe < budget;
  const bool schon_gemeldet = app_engines::parakeet_budget(config::text_von(cfg, "parakeet_fallback_grund")) > 0;

  std::shared_ptr<recogniser::Recogniser> alt;
  try {
    // Read before the settings lock is taken: it looks at files.
    const std::string lader = beweis.vulkan_weg ? bausteine_.verwaltung.bereitstellung.lader_kennung() : "";
    {
      auto tx = cfg.transaction();
      cfg.set("backend", zurueck);
      cfg.set("parakeet_fallback_grund", grund);
      cfg.set("parakeet_anlaeufe", anlaeufe);
      if (beweis.vulkan_weg) {
        cfg.set("engine_variant", "cpu");
        if (asr_policy::pinned_runtime(cfg)) cfg.set("asr_runtime_variant", "cpu");
        cfg.set("gpu_untauglich", gpu_untauglich_satz(*beweis.vulkan_weg, lader));
      }
      cfg.save();
    }
    if (beweis.vulkan_weg) {
      verdrahtung::log_zeile("engine", "Vulkan nicht nutzbar (" + beweis.vulkan_weg->technisch() +
                              "), Rückfall von Brimo auf die Prozessor-Engine");
    }
    auto halter = infer_lock_.vorrang();
    alt = engine_.exchange(beweis.engine);
    engine_id_.set(bausteine_.verwaltung.engine_identity(cfg));
  } catch (const std::exception&) {
    // The proven engine never became the engine: it must not stay loaded.
    if (engine_.load() != beweis.engine) stoppen(beweis.engine);
    verdrahtung::log_internal("parakeet_rueckfall", std::current_exception());
    return false;
  }
  // The previous engine's load counts like any other model load.
  try {
    if (const auto buch = perf(); buch && beweis.engine->loaded()) {
      buch->bind_context(cfg);
      buch->record_load(beweis.lade_ms, 0.0);
    }
  } catch (...) {
    verdrahtung::log_internal("rueckfall_ladezeit", std::current_exception());
  }
  stoppen(alt);
  verdrahtung::log_zeile("parakeet", "Rueckfall auf " + zurueck + " (Grund: " + grund + ", Anlauf " + std::to_string(anlaeufe) +
                            "/" + (budget > 0 ? std::to_string(budget) : std::string("-")) + ", " +
                            (wieder ? "naechster Start laeuft neu an" : "Schluss") + ")");
  // The first failure of this outage already said that the next start
  // tries again.
  if (schon_gemeldet && wieder) return true;

  const bool offline = budget > 0 && !verbunden();
  const std::string karte = app_engines::_parakeet_grund_satz(offline ? std::string("offline") : grund);
  std::string absage;
  try {
    std::rethrow_exception(exc);
  } catch (const app_engines::ParakeetAbsage& e) {
    absage = std::string(text::strip_utf8(e.what()));
  } catch (...) {
  }
  std::string meldung;
  if (!absage.empty()) {
    meldung = fenster::t_oder("main.parakeet.fallback_grund", "{grund} Quorvel arbeitet weiter mit der bisherigen Spracherkennung.",
                     {{"grund", absage}});
  } else if (!karte.empty() && wieder) {
    meldung = fenster::t_oder("main.parakeet.fallback_vertagt", "Brimo aus, der nächste Start versucht es erneut. {grund}",
                     {{"grund", karte}});
  } else if (!karte.empty()) {
    meldung = fenster::t_oder("main.parakeet.fallback_endgueltig", "Brimo aus, wieder anschalten in den Einstellungen. {grund}",
                     {{"grund", karte}});
  } else {
    meldung = fenster::t_oder("main.parakeet.fallback",
                     "Die zweite Spracherkennung ließ sich nicht einrichten. Quorvel arbeitet weiter mit der bisherigen "
                     "Spracherkennung.");
  }
  Q_EMIT sig_error(QString::fromStdString(meldung));
  return true;
}

}  // namespace quorvel::controller
