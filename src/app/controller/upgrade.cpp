// The controller's side of the recogniser upgrade: the busy test, the
// exclusive switch between two dictations with its probe, commit and
// revert, the preparation and inspection of the target's files, and the
// removal of the files a switch replaced.

#include <filesystem>

#include "app/verdrahtung/app_log.h"
#include "app/engines/benchmark_lauf.h"
#include "app/controller/controller.h"
#include "app/engines/modell_pruefungen.h"
#include "app/engines/engines.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "dictation/textrules/dictionary.h"
#include "models/asr_cleanup.h"
#include "models/asr_policy.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/gepinnt.h"
#include "models/model_manager.h"
#include "models/optimizer.h"
#include "platform/child_process.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t PROBE_SAMPLES = 80000;

std::string sprache(const config::Quelle& cfg) { return json_wert::als_text(cfg.get("language", "de")); }

[[noreturn]] void scheitern(const char* text) { throw std::runtime_error(text); }

// The old GPU server must have let go of the graphics memory before the
// candidate starts: it gets this long to end, and after a kill the rest.
constexpr auto ALTER_SERVER_FRIST = std::chrono::seconds(10);
constexpr auto ALTER_SERVER_NACH_KILL = std::chrono::seconds(5);

// Waits on `uhr` for the old server to end, kills it when it does not.
// The wait after the kill runs on the machine's clock: a killed process
// ends in the system's own time, which no test clock can speed up.
void alten_server_abwarten(platform::Child& kind, platform::Clock& uhr) {
  if (kind.wait(ALTER_SERVER_FRIST, uhr)) return;
  kind.kill();
  if (!kind.wait(ALTER_SERVER_NACH_KILL)) scheitern("Alter Erkennungsdienst endet nicht");
}

// The GPU runtime variant of a target: the recorded one, else the one the
// hardware detection chooses.
std::string variante_von(const config::Quelle& ziel) {
  if (auto v = asr_policy::runtime_variant(ziel)) return *v;
  return engine_provision::chosen_variant(ziel);
}

}  // namespace

void Controller::upgrade_einrichten() {
  asr_upgrade::Hooks hooks;
  hooks.provision = [this](const Json& ziel, const downloader::Progress& p) { _asr_prepare(ziel, p); };
  hooks.activate = [this](const Json& patch) { _asr_activate(patch); };
  hooks.is_busy = [this] { return _asr_busy(); };
  hooks.save = [this](const Json& werte) { app_engines::_asr_save_checked(*config_, werte); };
  hooks.inspect = [this](const Json& ziel, const downloader::Progress& p) { return _asr_inspect(ziel, p); };
  hooks.cleanup = [this] { _asr_cleanup(); };
  hooks.t = [](std::string_view key) { return ui::i18n::t(key); };
  hooks.uhr = bausteine_.uhr;
  pelko_upgrade_ = std::make_unique<asr_upgrade::UpgradeService>(*config_, std::move(hooks));
  upgrade_an_bruecke();
  // The hardware detection may take seconds; the offer's byte quote needs
  // the runtime it would fetch.
  if (config_->get("backend", "whispercpp") == "whispercpp" && !asr_policy::runtime_variant(*config_) &&
      asr_policy::upgrade_allowed(*config_)) {
    upgrade_faeden_.starten([this](std::stop_token) { _quote_hardware(); });
  }
  // The one-time return of large-v3 users, once the start has settled.
  // A resumed update job that carried the return has shown it already.
  neuer_takt("_pelko_rueckkehr", 15000, false, [this] {
    if (!app_update_ || !app_update_->rueckkehr_gezeigt()) pelko_upgrade_->rueckkehr();
  }).start();
  neuer_takt("_pelko_cleanup_erst", 10000, false, [this] {
    upgrade_faeden_.starten([this](std::stop_token) { _asr_cleanup_retry(); }, "cleanup-erst");
  }).start();
  neuer_takt("_pelko_cleanup_timer", 60000, true, [this] {
    if (json_wert::wahr(config_->get("asr_cleanup_pending", false))) {
      upgrade_faeden_.starten([this](std::stop_token) { _asr_cleanup_retry(); }, "cleanup-retry");
    }
  }).start();
  app_update_einrichten();
}

void Controller::_quote_hardware() {
  pelko_upgrade_->set_runtime_variant(bausteine_.verwaltung.bereitstellung.chosen_variant(*config_));
}

bool Controller::_asr_busy() const {
  return lage_.busy.load() || recorder_.load() || capture_ || asr_starting_.load() || lage_.diktat_schliesst.load() ||
         _mitlauf_running() || asr_transition_.load();
}

void Controller::_asr_activate(const Json& patch) {
  {
    std::scoped_lock guard(asr_guard_);
    if (_asr_busy()) throw asr_upgrade::ActivationBusy("Diktat noch aktiv");
    asr_transition_ = true;
    ++engine_gen_;
  }
  const std::shared_ptr<recogniser::Recogniser> alt = engine_.load();
  std::shared_ptr<recogniser::Recogniser> kandidat;
  const Json snapshot = asr_policy::snapshot(*config_);
  const Json alt_vorher = config_->get("asr_previous", Json::object());
  bool committed = false;
  std::exception_ptr fehler;
  try {
    if (asr_starting_.load() || lage_.busy.load() || recorder_.load()) {
      throw asr_upgrade::ActivationBusy("Diktatstart noch aktiv");
    }
    Q_EMIT sig_state(QStringLiteral("loading"));
    auto halter = infer_lock_.vorrang();
    const Json daten = config_->kopie();
    const config::ObjektQuelle aktuell(daten);
    const app_engines::ConfigMitAenderung ziel(aktuell, patch);
    const std::string ziel_id = bausteine_.verwaltung.engine_identity(ziel);
    const std::string lang = sprache(ziel);
    const std::string profil = asr_policy::profile(ziel);
    const std::string backend = json_wert::als_text(ziel.get("backend", "whispercpp"));
    // The CPU engine here runs on libwhisper and loads the GGML file of the
    // same model, so both routes check that file's receipt.
    if (backend == "whispercpp") {
      if (!model_manager::is_ggml_available(lang, profil)) scheitern("Modelldatei noch nicht geprüft");
    } else if (backend == asr_policy::CPU_BACKEND && profil == asr_policy::LEGACY) {
      if (!model_manager::is_ggml_available(lang, profil)) scheitern("Vorheriges CPU-Modell noch nicht vorbereitet");
    } else if (profil == asr_policy::FULL && asr_policy::entry(ziel).model_id == "whisper-large-v3") {
      if (!model_manager::is_ggml_available(lang, profil)) scheitern("CPU-Modell noch nicht geprüft");
    }
    config_->set("asr_activation_pending", snapshot);
    app_engines::_asr_save_checked(*config_, Json{{"asr_activation_pending", snapshot}});
    const auto alter_server = alt ? alt->kind_prozess() : nullptr;
    if (alt) alt->stop();
    if (alter_server) alten_server_abwarten(*alter_server, *bausteine_.uhr);
    kandidat = std::shared_ptr<recogniser::Recogniser>(bausteine_.verwaltung.build_engine(ziel));
    kandidat->ensure_loaded();
    std::vector<float> probe = app_engines::_load_bench_wav(optimizer::bench_wav_path());
    if (probe.size() > PROBE_SAMPLES) probe.resize(PROBE_SAMPLES);
    const std::string ton_sprache = app_engines::_engine_language(ziel);
    const std::string prompt = dictionary::initial_prompt(&dict_data_, lang, {});
    recogniser::Aufruf aufruf;
    aufruf.language = ton_sprache;
    aufruf.beam_size = 5;
    if (!prompt.empty()) aufruf.initial_prompt = prompt;
    const auto [text, erkannt] = kandidat->transcribe(probe, aufruf);
    if (text::strip_utf8(text).empty()) scheitern("Modellprobe ohne Ausgabe");
    {
      auto transaktion = config_->transaction();
      const Json jetzt = config_->kopie();
      const config::ObjektQuelle jetzt_quelle(jetzt);
      if (bausteine_.verwaltung.engine_identity(app_engines::ConfigMitAenderung(jetzt_quelle, patch)) != ziel_id) {
        scheitern("Modellwahl während des Starts geändert");
      }
      Json werte = patch;
      werte["asr_previous"] = snapshot;
      werte["asr_previous_files_removed"] = false;
      werte["asr_auto_upgrade_deferred"] = profil == asr_policy::LEGACY;
      werte["asr_activation_pending"] = Json::object();
      for (const auto& [key, wert] : werte.items()) config_->set(key, wert);
      app_engines::_asr_save_checked(*config_, werte);
    }
    engine_.store(kandidat);
    engine_id_.set(bausteine_.verwaltung.engine_identity(*config_));
    ++engine_gen_;
    {
      std::scoped_lock lock(arbeit_lock_);
      modell_fehler_.clear();
    }
    // The new recogniser is measured in a book of its own.
    if (perf_.load()) perf_.store(bausteine_.verwaltung.telemetrie(*config_));
    committed = true;
  } catch (...) {
    fehler = std::current_exception();
  }
  if (!committed) {
    try {
      _asr_zuruecknehmen(alt, kandidat, snapshot, alt_vorher);
    } catch (...) {
      fehler = std::current_exception();
    }
  }
  {
    std::scoped_lock guard(asr_guard_);
    asr_transition_ = false;
  }
  Q_EMIT sig_state(QStringLiteral("idle"));
  if (fehler) std::rethrow_exception(fehler);
}

void Controller::_asr_zuruecknehmen(const std::shared_ptr<recogniser::Recogniser>& alt,
                                    const std::shared_ptr<recogniser::Recogniser>& kandidat, const Json& snapshot,
                                    const Json& alt_vorher) {
  std::exception_ptr stopp_fehler;
  if (kandidat) {
    try {
      kandidat->stop();
    } catch (...) {
      stopp_fehler = std::current_exception();
    }
  }
  {
    auto transaktion = config_->transaction();
    for (const auto& [key, wert] : snapshot.items()) config_->set(key, wert);
    config_->set("asr_previous", alt_vorher);
    config_->set("asr_activation_pending", Json::object());
    // Put back before the save can fail: the old engine is the one the
    // settings describe.
    engine_.store(alt);
    if (auto ec = config_->save()) throw std::system_error(ec, "Einstellungen nicht gespeichert");
  }
  if (stopp_fehler) std::rethrow_exception(stopp_fehler);
  try {
    {
      auto halter = infer_lock_.vorrang();
      if (alt) alt->ensure_loaded();
    }
    engine_id_.set(bausteine_.verwaltung.engine_identity(*config_));
  } catch (...) {
    std::scoped_lock lock(arbeit_lock_);
    modell_fehler_ = ui::i18n::t("pelko.upgrade.error");
    throw;
  }
}

void Controller::_asr_prepare(const Json& ziel_daten, const downloader::Progress& progress) {
  const config::ObjektQuelle ziel(ziel_daten);
  const std::string lang = sprache(ziel);
  const std::string profil = asr_policy::profile(ziel);
  // The CPU engine loads the GGML file of the profile's model.
  if (ziel.get("backend", "whispercpp") == asr_policy::CPU_BACKEND) {
    model_manager::ensure_ggml(lang, progress, profil);
    return;
  }
  if (!json_wert::wahr(ziel.get("whispercpp_exe", ""))) {
    const std::string variante = variante_von(ziel);
    engine_provision::ensure_engine(variante, progress, {}, profil == asr_policy::FULL);
    config_->set("asr_runtime_variant", variante);
    app_engines::_asr_save_checked(*config_, Json{{"asr_runtime_variant", variante}});
  }
  model_manager::ensure_ggml(lang, progress, profil);
}

std::optional<std::string> Controller::_asr_inspect(const Json& ziel_daten, const downloader::Progress& progress) {
  const config::ObjektQuelle ziel(ziel_daten);
  model_manager::verify_existing(sprache(ziel), json_wert::als_text(ziel.get("backend", "whispercpp")),
                                 asr_policy::FULL, progress);
  if (ziel.get("backend", "whispercpp") != "whispercpp" || json_wert::wahr(ziel.get("whispercpp_exe", ""))) {
    return std::nullopt;
  }
  const std::string variante = variante_von(ziel);
  engine_provision::verify_existing(variante);
  return variante;
}

Json Controller::_asr_cleanup() {
  // The files go outside the settings lock: a deletion may take long and
  // must not hold up every other settings user.
  Json legacy = asr_cleanup::cleanup_legacy(*config_);
  const Json voll = asr_cleanup::cleanup_full(*config_);
  const std::int64_t entfernt = voll.value("removed_bytes", std::int64_t{0});
  if (entfernt != 0) verdrahtung::log_zeile("update", "large-v3 entfernt: " + std::to_string(entfernt) + " Byte");
  auto transaktion = config_->transaction();
  const app_engines::AltlastBericht bericht{json_wert::wahr(legacy.value("previous_files_removed", false)),
                               json_wert::wahr(legacy.value("pending", false))};
  if (const auto neu = app_engines::aufraeum_flags_neu(*config_, bericht)) {
    config_->set("asr_previous_files_removed", neu->asr_previous_files_removed);
    config_->set("asr_cleanup_pending", neu->asr_cleanup_pending);
    app_engines::_asr_save_checked(*config_, Json{{"asr_previous_files_removed", neu->asr_previous_files_removed},
                                     {"asr_cleanup_pending", neu->asr_cleanup_pending}});
  }
  return legacy;
}

void Controller::_asr_cleanup_retry() noexcept {
  try {
    const std::string profil = asr_policy::profile(*config_);
    const bool dienst_busy = pelko_upgrade_ && pelko_upgrade_->info().busy;
    if (profil == asr_policy::LEGACY && !asr_policy::NEUES_PELKO_AUSGELIEFERT()) {
      // Large-v3 files a return left behind: no engine and no setting involved.
      if (!_asr_busy() && !dienst_busy) asr_cleanup::cleanup_full(*config_);
      return;
    }
    if (profil != asr_policy::FULL || _asr_busy() || !json_wert::wahr(config_->get("asr_previous", Json::object())) ||
        json_wert::wahr(config_->get("asr_activation_pending", Json::object())) || dienst_busy) {
      return;
    }
    {
      auto halter = infer_lock_.vorrang();
      if (auto e = engine_.load()) e->ensure_loaded();
      _asr_cleanup();
    }
    if (pelko_upgrade_) pelko_upgrade_->_publish();
  } catch (const std::exception&) {
    verdrahtung::log_internal("pelko_aufraeumen", std::current_exception());
  }
}

}  // namespace quorvel::controller
