// The one orderly end of the interactive program: windows away first, then
// every collaborator wound down in a fixed order with bounded waits, the run
// marker removed last so the next start sees a clean end. The stopwatch
// leaves a line for every slow step.
#include <QApplication>
#include <QQuickWindow>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>

#include "watch/verbrauch_messer.h"
#include "account/geraete_fingerabdruck.h"
#include "account/oauth_google.h"
#include "app/controller/beenden_uhr.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/app_log.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/audio/audio_recorder.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "records/stats.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "ui/widgets/tray.h"

namespace quorvel::controller {
namespace {

// The pages hand their saved values over as a variant map.
nlohmann::ordered_json als_json(const QVariantMap& werte) {
  const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(werte)).toJson(QJsonDocument::Compact);
  return nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
}

}  // namespace

void Controller::einstellungen_fenster_beenden_verbinden() {
  connect(tray_.get(), &ui::tray::Tray::toggle_pause, this, &Controller::_on_pause);
  connect(tray_.get(), &ui::tray::Tray::quit_app, this, &Controller::_quit);
  connect(window_.get(), &fenster::Hauptfenster::settings_saved, this,
          [this](const QVariantMap& werte) { _apply_settings(als_json(werte)); });
  connect(window_.get(), &fenster::Hauptfenster::dictionary_saved, this,
          [this](const QVariantMap& werte) { _on_dict_saved(als_json(werte)); });
  if (fenster::Hauptbruecke* b = bruecke()) {
    connect(b, &fenster::Hauptbruecke::dictionaryReloaded, this, &Controller::_on_dict_reloaded);
    // Quitting inside a window's own click handler would destroy the
    // window in the middle of it.
    connect(b, &fenster::Hauptbruecke::quitRequested, this, &Controller::_quit_spaeter);
    connect(b, &fenster::Hauptbruecke::welcomeCloseRequested, this, &Controller::_welcome_schliessen);
  }
}

void Controller::_quit() {
  if (beenden_laeuft_) return;
  beenden_laeuft_ = true;
  try {
    _quit_ablauf();
  } catch (...) {
    verdrahtung::log_internal("beenden", std::current_exception());
    try {
      app_.quit();
    } catch (...) {
    }
  }
}

void Controller::_quit_spaeter() {
  zeitgeber_->spaeter(0, [this] { _quit(); });
}

void Controller::_fenster_weg_beim_beenden() noexcept {
  // The later steps may wait seconds, and a window left standing would not
  // answer a click in that time.
  try {
    if (QWindow* welcome = window_ ? window_->welcome() : nullptr; welcome && welcome->isVisible()) welcome->hide();
  } catch (...) {
  }
  try {
    if (window_ && window_->isVisible()) window_->hide();
  } catch (...) {
  }
  try {
    if (tray_ && tray_->tray) tray_->tray->hide();
  } catch (...) {
  }
}

void Controller::aufnahme_beim_beenden() noexcept {
  auto rec = recorder_.load();
  if (!rec || !rec->recording.load()) return;
  try {
    // Not recognised: the backup and the archive stay on disk for the
    // rescue at the next start.
    rec->schliessen();
    rec->sicherung_abwarten(AUFNAHME_SICHERUNG_FRIST_S, *bausteine_.uhr);
    if (rec->hat_archiv()) {
      auto ton = rec->hole_alles(true);
      if (ton.archiv) ton.archiv->close();
    }
  } catch (...) {
    verdrahtung::log_internal("aufnahme_beenden", std::current_exception());
  }
}

void Controller::_quit_ablauf() {
  BeendenUhr uhr(bausteine_.uhr);
  _fenster_weg_beim_beenden();
  // Only asked to stop after its current file: the warmer runs out beside
  // the later steps instead of being waited for at the window's teardown.
  if (window_) window_->vorwaermer_abbrechen();
  // The job file keeps its phase: the next start resumes the job.
  if (app_update_) app_update_->suspend();
  if (pelko_upgrade_) pelko_upgrade_->cancel();
  uhr.marke("fenster_update_pelko");
  aufnahme_beim_beenden();
  uhr.marke("aufnahme");
  account::geraete_schutz::prewarm_beenden();
  // A browser sign-in's server still showing its outcome closes now; one
  // still waiting for the browser ends as cancelled.
  oauth_google::_beenden();
  uhr.marke("fingerabdruck");
  try {
    verdrahtung::Takt* push = takt("_data_push_timer");
    if (push && push->aktiv()) {
      push->stop();
      _push_account_data(PUSH_BEIM_BEENDEN_S);
    }
  } catch (...) {
  }
  uhr.marke("konto_upload");
  _woerter_nachholen(PUSH_BEIM_BEENDEN_S);
  uhr.marke("woerter_waage");
  try {
    bausteine_.boden_flush();
  } catch (...) {
  }
  uhr.marke("zahlen_boden");
  try {
    stats::ausstehendes_schreiben();
  } catch (...) {
  }
  uhr.marke("statistik");
  try {
    if (hotkeys_) hotkeys_->stop();
  } catch (...) {
  }
  uhr.marke("hotkeys");
  // Never raises: a failing release is logged there, and the later steps
  // still run, so neither journal lines nor children are left behind.
  discord_beim_beenden();
  const bool discord_frei = discord_taste_frei();
  uhr.marke("discord");
  _ton_beenden();
  uhr.marke("ton");
  try {
    if (auto e = engine_.load()) e->stop();
  } catch (...) {
  }
  uhr.marke("engine");
  try {
    nachbearbeitung_modell::stoppe_server();
  } catch (...) {
  }
  uhr.marke("modellserver");
  // The usage sampler's last save, bounded: a cycle still measuring keeps
  // its meter and ends with the process.
  try {
    if (auto* abtaster = verbrauch_messer::abtaster(false)) abtaster->stoppen(1.0);
  } catch (...) {
  }
  uhr.marke("verbrauch");
  bausteine_.journal_abschliessen();
  uhr.marke("journal");
  update_beim_beenden();
  uhr.marke("update_einspielen");
  if (discord_frei) laufmarke_beenden();
  app_.quit();
}

}  // namespace quorvel::controller
