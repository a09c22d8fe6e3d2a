// Every file the configured engine needs, on disk and wired into the engine
// object before the preload loads it. Works on a plain copy of the settings
// and compares the live settings with it during every download and before
// every engine update, so a path fetched for other settings never lands in
// the engine; an engine that already loaded is never touched.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_meldungen.h"
#include "app/engines/engine_fabrik.h"
#include "app/engines/engines.h"
#include "app/start/fehler.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/whispercpp/engine.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"
#include "models/model_manager/koordination.h"

namespace quorvel::controller {
namespace {

namespace fs = std::filesystem;

std::string sprache(const config::Quelle& cfg) { return config::text_von(cfg, "language", "de"); }

bool eigenes_modell(const config::Quelle& cfg) {
  return !text::strip_utf8(json_wert::text_oder_leer(cfg.get("whispercpp_model", ""))).empty();
}

std::string ggml_rel(const config::Quelle& cfg) { return asr_policy::entry(cfg).ggml_rel; }

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

std::string prozent(std::int64_t done, std::int64_t total) { return std::to_string(done * 100 / total); }

// A fetch that failed with anything but a download error still is one, with
// its reason and its cause.
template <class F>
auto als_download(F&& holen) -> decltype(holen()) {
  try {
    return holen();
  } catch (const downloader::DownloadError&) {
    throw;
  } catch (const model_manager::Abgebrochen&) {
    throw;
  } catch (const std::exception& e) {
    const auto ursache = std::current_exception();
    throw downloader::DownloadError(start::art_von(e) + ": " + e.what(), downloader::grund_von(ursache), 0, 0, ursache);
  }
}

}  // namespace

void Controller::_provision_engine_model() {
  modell_bedarf_.set("");
  const auto melden = [this](const std::string& satz) { Q_EMIT sig_preview(QString::fromStdString(satz)); };
  const auto& wege = bausteine_.verwaltung.bereitstellung;
  config::Config& live = *config_;
  try {
    auto snap = std::make_unique<app_engines::Einstellungsabbild>(live);
    const std::string backend = config::text_von(*snap, "backend", "whispercpp");
    if (backend == "parakeet") return _provision_parakeet();
    if (app_engines::_qwen_aktiv(*snap)) return _provision_qwen();
    if (backend == "faster-whisper" && asr_policy::profile(*snap) == models_catalog::PROFIL_FULL_V3 &&
        asr_policy::catalog_choice(*snap) && asr_policy::entry(*snap).model_id == "whisper-large-v3") {
      // No CTranslate2 here: the processor engine loads the GGML file of the
      // same model, already named by the engine, so fetching it is all.
      const std::string geplant = asr_policy::measurement_key(*snap);
      downloader::Progress fortschritt;
      fortschritt.report = [&](std::int64_t done, std::int64_t total) {
        if (!lebt() || asr_policy::measurement_key(live) != geplant) throw model_manager::Abgebrochen();
        melden(t("main.model.loading_pct", {{"name", "Pelko"}, {"pct", total ? prozent(done, total) : "0"}}));
      };
      wege.ensure_ggml(sprache(*snap), fortschritt, asr_policy::profile(*snap));
      return;
    }
    if (backend != "whispercpp") return;

    // A: Vulkan again after a driver change.
    try {
      const Json satz = snap->get("gpu_untauglich", nullptr);
      const std::string grund = satz.is_object() ? json_wert::text_oder_leer(satz.value("grund", Json(""))) : "";
      if (!grund.empty()) {
        const std::string lader = json_wert::text_oder_leer(satz.value("lader", Json("")));
        const bool faellig = grund == "vulkan_lader" ? wege.lader_tauglich() : !lader.empty() && wege.lader_kennung() != lader;
        if (faellig && wege.frozen()) {
          {
            auto tx = live.transaction();
            live.set("gpu_untauglich", Json::object());
            live.set("engine_variant", "");
            if (asr_policy::pinned_runtime(live)) live.set("asr_runtime_variant", "");
            live.save();
          }
          wege.provision_for_config(live, {}, asr_policy::pinned_runtime(live));
          engine_tauschen(std::shared_ptr<recogniser::Recogniser>(bausteine_.verwaltung.build_engine(live)));
          verdrahtung::log_zeile("engine", "Grafiktreiber neu, Vulkan wird wieder versucht");
          vulkan_rueckfall_getan_.store(false);
          snap = std::make_unique<app_engines::Einstellungsabbild>(live);
        }
      }
    } catch (const std::exception&) {
      verdrahtung::log_internal("vulkan_neu_erkennen", std::current_exception());
    }

    // B: the server runtime.
    const bool gepinnt = asr_policy::pinned_runtime(*snap);
    if (wege.needs_provision(*snap, wege.frozen(), gepinnt)) {
      melden(t("main.engine.loading"));
      const std::string variante_vorher = config::text_von(*snap, "engine_variant");
      const std::string rel = ggml_rel(*snap);
      downloader::Progress eprog;
      eprog.report = [&](std::int64_t done, std::int64_t total) {
        if (!lebt() || config::text_von(live, "backend") != "whispercpp" || config::text_von(live, "engine_variant") != variante_vorher ||
            ggml_rel(live) != rel) {
          throw model_manager::Abgebrochen();
        }
        if (total) melden(t("main.engine.loading_pct", {{"pct", prozent(done, total)}}));
      };
      const std::string exe = wege.provision_for_config(*snap, eprog, gepinnt);
      if (gepinnt) {
        std::string variante = asr_policy::runtime_variant(*snap).value_or("");
        if (variante.empty()) variante = wege.chosen_variant(*snap);
        live.set("asr_runtime_variant", variante);
        app_engines::_asr_save_checked(live, Json{{"asr_runtime_variant", variante}});
        auto halter = infer_lock_.vorrang();
        auto* w = dynamic_cast<whispercpp::WhisperCppEngine*>(engine().get());
        if (w && config::text_von(live, "backend") == "whispercpp" && config::text_von(live, "engine_variant") == variante_vorher &&
            ggml_rel(live) == rel && w->set_exe(exe)) {
          engine_id_.set(bausteine_.verwaltung.engine_identity(live));
        }
      }
      melden(t("main.engine.ready"));
    }

    // C: the installed runtime against the Vulkan loader.
    try {
      const auto* w = dynamic_cast<const whispercpp::WhisperCppEngine*>(engine().get());
      const std::string exe = w ? w->exe() : std::string();
      if (!exe.empty()) {
        const std::string ordner = fs::path(exe).parent_path().string();
        if (auto fehlt = wege.fehlende_funktionen(ordner); !fehlt.empty()) {
          _auf_prozessor(ladepruefung::VulkanUntauglich(std::move(fehlt), ordner));
          snap = std::make_unique<app_engines::Einstellungsabbild>(live);
        }
      }
    } catch (const std::exception&) {
      verdrahtung::log_internal("vulkan_vorpruefung", std::current_exception());
    }

    // D: the model file.
    if (eigenes_modell(*snap)) return;
    const auto bereit = [&](const std::string& pfad, const config::Quelle& plan) {
      als_download([&] {
        auto halter = infer_lock_.vorrang();
        auto* w = dynamic_cast<whispercpp::WhisperCppEngine*>(engine().get());
        if (w && !w->loaded() && config::text_von(live, "backend") == "whispercpp" && !eigenes_modell(live) &&
            ggml_rel(live) == ggml_rel(plan) && w->set_model(pfad)) {
          engine_id_.set(bausteine_.verwaltung.engine_identity(live));
        }
        return 0;
      });
    };
    const auto vorhanden = [&](const config::Quelle& cfg) { return wege.ggml_da(sprache(cfg), asr_policy::profile(cfg)); };
    const auto pfad_von = [&](const config::Quelle& cfg) { return wege.ggml_pfad(sprache(cfg), asr_policy::profile(cfg)); };
    if (vorhanden(*snap)) return bereit(pfad_von(*snap), *snap);
    // The set-up fetches the model of the chosen language itself: wait for
    // it rather than fetch the same file twice.
    if (_einrichtung_offen()) {
      while (_einrichtung_offen() && lebt()) {
        app_engines::Einstellungsabbild frisch(live);
        if (config::text_von(frisch, "backend", "whispercpp") != "whispercpp" || eigenes_modell(frisch)) return;
        if (vorhanden(frisch)) break;
        bausteine_.uhr->sleep_for(std::chrono::seconds(1));
      }
      snap = std::make_unique<app_engines::Einstellungsabbild>(live);
      if (vorhanden(*snap)) return bereit(pfad_von(*snap), *snap);
    }
    const auto& eintrag = asr_policy::entry(*snap);
    const std::string name = eintrag.name.empty() ? sprache(*snap) : eintrag.name;
    const std::string rel = eintrag.ggml_rel;
    modell_bedarf_nennen(name, fs::path(rel).filename().string(),
                         wege.ggml_url ? wege.ggml_url(sprache(*snap), asr_policy::profile(*snap)) : "");
    melden(t("main.model.loading", {{"name", name}}));
    downloader::Progress fortschritt;
    fortschritt.report = [&](std::int64_t done, std::int64_t total) {
      if (!lebt() || config::text_von(live, "backend") != "whispercpp" || ggml_rel(live) != rel) throw model_manager::Abgebrochen();
      if (total) melden(t("main.model.loading_pct", {{"name", name}, {"pct", prozent(done, total)}}));
    };
    const std::string pfad =
        als_download([&] { return wege.ensure_ggml(sprache(*snap), fortschritt, asr_policy::profile(*snap)); });
    modell_bedarf_.set("");
    bereit(pfad, *snap);
    melden(t("main.model.ready", {{"name", name}}));
  } catch (const model_manager::Abgebrochen&) {
    // The caller no longer wants these files: a quiet end.
  }
}

// Before the first dictation the user learns which model is missing and
// where it comes from; a failed fetch repeats it with its reason.
void Controller::modell_bedarf_nennen(const std::string& name, const std::string& datei, const std::string& url) {
  const std::string bedarf = t("main.model.quelle", {{"name", name}, {"datei", datei}, {"url", url}});
  verdrahtung::log_zeile("modell", bedarf);
  banner(bedarf);
  modell_bedarf_.set(bedarf);
}

void Controller::_provision_qwen() {
  const auto& wege = bausteine_.verwaltung.bereitstellung;
  const std::string lang = sprache(*config_);
  const std::string name = [&] {
    const std::string n = models_catalog::get(lang).name;
    return n.empty() ? std::string("English") : n;
  }();
  const std::string variante = app_engines::_qwen_variante(*config_);
  const auto melden = [this](const std::string& satz) { Q_EMIT sig_preview(QString::fromStdString(satz)); };
  downloader::Progress fortschritt;
  fortschritt.report = [&](std::int64_t done, std::int64_t total) {
    if (!lebt() || sprache(*config_) != lang) throw model_manager::Abgebrochen();
    if (total) melden(t("main.model.loading_pct", {{"name", name}, {"pct", prozent(done, total)}}));
  };
  try {
    als_download([&] {
      if (!wege.qwen_modelle_da()) {
        const std::string profil = asr_policy::profile(*config_);
        const std::string quelle = wege.ggml_url ? wege.ggml_url(lang, profil) : "";
        modell_bedarf_nennen(name, fs::path(quelle).filename().string(), quelle);
        melden(t("main.model.loading", {{"name", name}}));
        wege.ensure_ggml(lang, fortschritt, profil);
        modell_bedarf_.set("");
      }
      if (!wege.qwen_runtime_da(variante)) {
        melden(t("main.engine.loading"));
        wege.qwen_runtime_holen(variante, fortschritt);
      }
      return 0;
    });
  } catch (const model_manager::Abgebrochen&) {
    return;
  }
  melden(t("main.model.ready", {{"name", name}}));
}

void Controller::_provision_parakeet() {
  config::Config& live = *config_;
  const std::string lang = sprache(live);
  // Refusals carry their own sentence and no reason worth a retry at the
  // next start.
  if (!models_catalog::parakeet_moeglich(lang)) {
    throw app_engines::ParakeetAbsage(fenster::t_oder("main.err.parakeet_sprache", "Die zweite Spracherkennung beherrscht diese Sprache nicht."),
                         downloader::GRUND_UNBEKANNT);
  }
  auto& pk = verdrahtung::nachbarn::alle().parakeet;
  if (pk.ist_bereit()) return;
  if (live.get("parakeet_bestaetigt", false) != true) {
    throw app_engines::ParakeetAbsage(fenster::t_oder("main.err.parakeet_unbestaetigt", "Die zweite Spracherkennung ist noch nicht eingerichtet."),
                         downloader::GRUND_UNBEKANNT);
  }
  const auto melden = [this](const std::string& satz) { Q_EMIT sig_preview(QString::fromStdString(satz)); };
  melden(fenster::t_oder("main.parakeet.loading", "Zweite Spracherkennung wird geladen ..."));
  downloader::Progress fortschritt;
  fortschritt.report = [&](std::int64_t done, std::int64_t total) {
    // Read on this worker, so a switch away on the interface thread ends
    // the download at its next report.
    if (!lebt() || config::text_von(live, "backend") != "parakeet") throw model_manager::Abgebrochen();
    if (total <= 0) return;
    melden(fenster::t_oder("main.parakeet.loading_pct", "Zweite Spracherkennung wird geladen ... {pct} %",
                  {{"pct", prozent(done, total)}}));
  };
  try {
    als_download([&] { return pk.ensure_parakeet(fortschritt); });
  } catch (const model_manager::Abgebrochen&) {
    return;
  }
  // The engine was built before the packages were there and may name other
  // folders than the ones they landed in (the shared folder, say): a
  // Parakeet engine that has not loaded yet is rebuilt from the live
  // settings.
  std::shared_ptr<recogniser::Recogniser> neu(bausteine_.verwaltung.build_engine(live));
  std::shared_ptr<recogniser::Recogniser> alt;
  {
    auto halter = infer_lock_.vorrang();
    const auto jetzt = engine();
    const std::string id = bausteine_.verwaltung.engine_identity(live);
    if (dynamic_cast<const parakeet::ParakeetEngine*>(jetzt.get()) && !jetzt->loaded() &&
        config::text_von(live, "backend") == "parakeet" && id != engine_id_.get()) {
      alt = engine_.exchange(std::move(neu));
      engine_id_.set(id);
    }
  }
  try {
    if (alt) alt->stop();
  } catch (...) {
    // It never loaded; nothing of it is left to end.
  }
  melden(fenster::t_oder("main.parakeet.ready", "Zweite Spracherkennung bereit."));
}

}  // namespace quorvel::controller
