// Whether a dictation can be recognised before the user speaks, and the
// model's load while the user already speaks. Only hard facts count: a
// loaded engine, or the model files of the chosen recogniser on disk.
#include <filesystem>
#include <system_error>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "watch/stromsparen.h"
#include "app/engines/engine_fabrik.h"
#include "app/engines/engine_laden.h"
#include "app/engines/engine_meldungen.h"
#include "app/engines/engines.h"
#include "app/engines/modell_pruefungen.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "dictation/engines/parakeet/dateien.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/parakeet/fehler.h"
#include "dictation/engines/whispercpp/engine.h"
#include "models/asr_policy.h"
#include "models/engine_provision/engine_provision.h"
#include "models/model_manager.h"
#include "models/qwen_provision.h"
#include "platform/backend.h"

namespace quorvel::controller {
namespace {

namespace fs = std::filesystem;

std::string text(const config::Quelle& cfg, const char* key, const char* vorgabe) {
  return json_wert::text_oder_leer(cfg.get(key, vorgabe));
}

std::optional<std::string> ggml_datei(const recogniser::Recogniser* e) {
  if (const auto* w = dynamic_cast<const whispercpp::WhisperCppEngine*>(e); w && !w->model().empty()) return w->model();
  return std::nullopt;
}

std::string parakeet_ordner(const recogniser::Recogniser* e) {
  const auto* p = dynamic_cast<const parakeet::ParakeetEngine*>(e);
  return p ? p->modell_dir() : std::string();
}

bool whispercpp_bereit(const config::Quelle& cfg, const recogniser::Recogniser* e) {
  if (asr_policy::catalog_choice(cfg)) {
    if (asr_policy::pinned_runtime(cfg) && text(cfg, "whispercpp_exe", "").empty()) {
      const auto variante = asr_policy::runtime_variant(cfg);
      if (!variante || variante->empty() || !engine_provision::is_installed(*variante, true)) return false;
    }
    const std::string sprache = text(cfg, "language", "de");
    return model_manager::is_ggml_available(sprache, asr_policy::profile(cfg));
  }
  const auto datei = ggml_datei(e);
  std::error_code ec;
  return datei && fs::is_regular_file(*datei, ec) && fs::file_size(*datei, ec) > 0 && !ec;
}

Controller::BannerArt schlimm() { return {.dauerhaft = true, .quelle = {}, .stufe = std::string(meldungen::SCHLIMM)}; }

}  // namespace

bool Controller::_modell_bereit() const {
  const auto e = engine();
  if (e && e->loaded()) return true;
  const config::Quelle& cfg = *config_;
  if (app_engines::_qwen_aktiv(cfg)) return qwen_provision::modelle_da() && app_engines::EngineQuellen{}.qwen_laufzeit_da(app_engines::_qwen_variante(cfg));
  const std::string backend = text(cfg, "backend", "whispercpp");
  if (backend == "whispercpp") return whispercpp_bereit(cfg, e.get());
  if (backend == "parakeet") {
    try {
      return parakeet::modell_vollstaendig(parakeet_ordner(e.get()));
    } catch (...) {
      return false;
    }
  }
  const std::string sprache = text(cfg, "language", "de");
  if (asr_policy::profile(cfg) == models_catalog::PROFIL_FULL_V3 && asr_policy::catalog_choice(cfg) &&
      asr_policy::entry(cfg).model_id == "whisper-large-v3") {
    return model_manager::is_ct2_available(sprache, asr_policy::profile(cfg));
  }
  return app_engines::ct2_modell_da(app_engines::_resolve_ct2_model(cfg));
}

void Controller::_modell_nachbestellen() {
  if (recorder() || lage_.busy || nachbestellung_laeuft_) return;
  nachbestellung_laeuft_ = true;
  // After the refused start has returned; the load itself runs on its own
  // thread, so the flag only keeps a second order from queueing meanwhile.
  zeitgeber_->spaeter(0, [this] {
    struct Zurueck {
      bool& laeuft;
      ~Zurueck() { laeuft = false; }
    } zurueck{nachbestellung_laeuft_};
    bausteine_.verwaltung.preload_model(*this);
  });
}

void Controller::_safe_ensure_loaded() noexcept {
  try {
    stromsparen::effizienzmodus(false);
  } catch (...) {
  }
  // The previous engine took over: nothing is wrong any more.
  const auto uebernommen = [this] {
    modell_fehler_setzen("");
    banner("");
  };
  try {
    const auto e = engine();
    if (!e) return;
    const config::Quelle& cfg = *config_;
    const std::string backend = text(cfg, "backend", "whispercpp");
    const auto modell_fehler = [this] {
      std::scoped_lock lock(arbeit_lock_);
      return modell_fehler_;
    };
    const auto melden = [&](std::string satz) {
      if (const std::string frueher = modell_fehler(); !frueher.empty()) satz = frueher;
      Q_EMIT sig_preview(QString::fromStdString(satz));
      banner(satz, schlimm());
    };
    std::error_code ec;
    if (const auto datei = ggml_datei(e.get()); datei && backend == "whispercpp" && !fs::exists(*datei, ec)) {
      melden(verdrahtung::nachbarn::alle().oberflaeche.t("main.err.model_fehlt", {}));
      verdrahtung::log_zeile("ensure_loaded", "Modelldatei fehlt: " + *datei);
      return;
    }
    if (backend == "parakeet") {
      const auto fehlend = parakeet::fehlende_dateien(parakeet_ordner(e.get()));
      if (!fehlend.empty()) {
        const auto namen = [&](std::size_t hoechstens) {
          std::string liste;
          for (std::size_t i = 0; i < fehlend.size() && i < hoechstens; ++i) liste += (i ? ", " : "") + fehlend[i];
          return liste;
        };
        verdrahtung::log_zeile("ensure_loaded", "Parakeet unvollstaendig: " + namen(3));
        if (_parakeet_rueckfall(std::make_exception_ptr(parakeet::ModellFehlt(namen(fehlend.size()))))) {
          return uebernommen();
        }
        melden(fenster::t_oder("main.err.parakeet_fehlt", "Das Modell der zweiten Spracherkennung fehlt."));
        return;
      }
    }
    auto& uhr = *platform::clock();
    const double t0 = uhr.seconds();
    auto halter = infer_lock_.vorrang();
    app_engines::lade_engine_gemessen(*e, t0, aufnahme_perf_.load().get(), perf_.load().get(), uhr);
  } catch (...) {
    try {
      const auto fehler = std::current_exception();
      const std::string id = verdrahtung::log_internal("ensure_loaded", fehler);
      if (_parakeet_rueckfall(fehler)) return uebernommen();
      const std::string satz = app_engines::_engine_start_meldung(fehler, id);
      {
        std::scoped_lock lock(arbeit_lock_);
        modell_fehler_ = satz;
      }
      banner(satz, schlimm());
    } catch (...) {
    }
  }
}

}  // namespace quorvel::controller
