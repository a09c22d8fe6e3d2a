// The engine's background load: provisioning, the load under the recognition
// lock, and on failure the recoveries in their fixed order before one coded
// message. The state goes to "loading" at the start and back to "idle" on
// every way out, so the ready flag never stays down for a load that ended.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_laden.h"
#include "app/engines/engine_meldungen.h"
#include "app/fenster/hauptbruecke.h"
#include "core/fehlercodes.h"
#include "core/meldungen.h"
#include "models/downloader/fehler.h"
#include "platform/backend.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::controller {

std::string Controller::modell_fehler() const {
  std::lock_guard lock(arbeit_lock_);
  return modell_fehler_;
}

void Controller::modell_fehler_setzen(const std::string& meldung) {
  {
    std::lock_guard lock(arbeit_lock_);
    modell_fehler_ = meldung;
  }
  // The window's page names the model's state, a failure with its reason;
  // the bridge is reached on the interface thread, as the banner is.
  const auto zeigen = [this, text = QString::fromStdString(meldung)] {
    if (fenster::Hauptbruecke* b = bruecke()) b->set_modell_fehler(text);
  };
  if (fadenwache::im_gui_faden()) {
    zeigen();
  } else {
    Q_EMIT sig_gui(zeigen);
  }
}

void Controller::engine_melden(const std::string& meldung) {
  modell_fehler_setzen(meldung);
  Q_EMIT sig_error(QString::fromStdString(meldung));
  banner(meldung, BannerArt{.dauerhaft = true, .quelle = {}, .stufe = std::string(meldungen::SCHLIMM)});
}

void Controller::lade_unter_vorrang() {
  auto& uhr = *platform::clock();
  const double warten_seit = uhr.seconds();
  auto halter = infer_lock_.vorrang();
  if (auto e = engine()) app_engines::lade_engine_gemessen(*e, warten_seit, aufnahme_perf_.load().get(), perf_.load().get(), uhr);
}

void Controller::engine_tauschen(std::shared_ptr<recogniser::Recogniser> neu) {
  std::shared_ptr<recogniser::Recogniser> alt;
  {
    auto halter = infer_lock_.vorrang();
    alt = engine_.exchange(std::move(neu));
    engine_id_.set(bausteine_.verwaltung.engine_identity(*config_));
  }
  if (!alt) return;
  try {
    alt->stop();
  } catch (...) {
    // The old engine is gone either way.
  }
}

void Controller::_preload_model() {
  Q_EMIT sig_state("loading");
  // Preloads are not merged: each one ends with its own "idle".
  if (!engine_faeden_.faeden.starten([this](std::stop_token) { preload_arbeit(); })) Q_EMIT sig_state("idle");
}

void Controller::preload_arbeit() {
  struct Leerlauf {
    Controller& c;
    ~Leerlauf() { Q_EMIT c.sig_state("idle"); }
  } leerlauf{*this};
  const auto aufgefangen = [this] {
    modell_fehler_setzen("");
    banner("");
  };
  try {
    _provision_engine_model();
    // A controller on its way out loads nothing more.
    if (!lebt()) return;
    lade_unter_vorrang();
    aufgefangen();
    try {
      _parakeet_erfolg();
    } catch (const std::exception&) {
      verdrahtung::log_internal("parakeet_erfolg", std::current_exception());
    }
    Q_EMIT sig_brimo_mitladen();
  } catch (const downloader::DownloadError&) {
    const auto fehler = std::current_exception();
    const std::string id = verdrahtung::log_internal("model_download", fehler);
    if (_parakeet_rueckfall(fehler) || _engine_selbstheilung(fehler)) return aufgefangen();
    std::string satz = app_engines::_download_meldung(fehler, id);
    if (const std::string bedarf = modell_bedarf_.get(); !bedarf.empty()) satz = bedarf + " " + satz;
    engine_melden(fehlercodes::mit_code(satz, app_engines::_engine_code(fehler)));
  } catch (const std::exception&) {
    const auto fehler = std::current_exception();
    const std::string id = verdrahtung::log_internal("model_load", fehler);
    const Rueckfall antwort = _vulkan_rueckfall(fehler);
    if (antwort == Rueckfall::gemeldet) return;
    if (antwort == Rueckfall::ja || _parakeet_rueckfall(fehler) || _engine_selbstheilung(fehler)) return aufgefangen();
    engine_melden(fehlercodes::mit_code(app_engines::_engine_start_meldung(fehler, id), app_engines::_engine_code(fehler)));
  }
}

void Controller::_brimo_mitladen() {
  try {
    if (fenster::Hauptbruecke* b = bruecke()) b->brimoMitladen();
  } catch (const std::exception&) {
    verdrahtung::log_internal("brimo_mitladen", std::current_exception());
  }
}

}  // namespace quorvel::controller
