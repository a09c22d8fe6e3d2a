// Where the update machinery meets the user: the outcome of every check in
// the settings and the window, the decision what an offered version means
// (ignored, fetched in the background, announced, asked about, enforced),
// and a running update on the taskbar button with one restart balloon.
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "app/controller/controller.h"
#include "app/start/crash_nets.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/start_log.h"
#include "app/start/umwandeln.h"
#include "core/branding.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "ui/widgets/fehlerkasten.h"
#include "ui/widgets/tray.h"
#include "update/richtlinie_auswertung.h"
#include "watch/taskleiste.h"

namespace quorvel::controller {
namespace {

constexpr std::size_t GRUND_ZEICHEN = 200;

bool erfolgreich(const std::string& lage) { return lage == "aktuell" || lage == "verfuegbar"; }

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

QString qt(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) { return QString::fromStdString(t(key, werte)); }

// The recogniser-model steps inside an update run have their own amounts.
std::pair<std::string, int> modell_balken(const std::string& phase, long long total, long long done,
                                          std::pair<std::string, int> balken) {
  if (phase == "model_download" || phase == "model_verify") {
    if (total <= 0) return {taskleiste::UNBESTIMMT, 0};
    return {taskleiste::NORMAL, static_cast<int>(std::clamp(done * 100 / total, 0LL, 100LL))};
  }
  static const std::array<std::string_view, 5> WARTEN{"waiting", "model_check", "model_waiting", "model_load",
                                                      "model_cleanup"};
  if (std::find(WARTEN.begin(), WARTEN.end(), phase) != WARTEN.end()) return {taskleiste::UNBESTIMMT, 0};
  return balken;
}

}  // namespace

void Controller::_merke_update_lage(const std::string& lage, const std::string& grund) noexcept {
  try {
    auto tx = config_->transaction();
    config_->set("update_last_lage", lage);
    const auto updater = updater_.load();
    config_->set("update_last_version", lage == "verfuegbar" && updater ? updater->available_version() : "");
    if (erfolgreich(lage)) {
      // Only a check that answered moves the time of the last check.
      config_->set("update_last_check", static_cast<long long>(std::floor(wanduhr_())));
      config_->set("update_last_fehler", "");
    } else {
      config_->set("update_last_fehler", std::string(text::utf8_prefix(grund, GRUND_ZEICHEN)));
    }
    update_speichern();
  } catch (const std::exception& e) {
    update_zeile(std::string("[update] Lage nicht gespeichert: ") + e.what());
  }
  if (lage != "verfuegbar") {
    std::string zeile = "[update] Pruefung: " + lage + " " + grund;
    zeile.erase(zeile.find_last_not_of(' ') + 1);
    update_zeile(zeile);
  }
  try {
    // The check runs on its worker; the window is touched on its own thread.
    Q_EMIT sig_gui([this, lage, grund] {
      if (window_) window_->notify_update_lage(lage, grund);
    });
  } catch (...) {
  }
}

void Controller::_on_update_available(const QString& angeboten) {
  const std::string version = angeboten.toStdString();
  if (version.empty()) return;
  const auto updater = updater_.load();
  bool critical = updater && updater->last_critical.load();
  // The user already left the mandatory screen for exactly this version.
  if (const auto r = richtlinie(); critical && r && version == r->escaped()) critical = false;
  if (critical) {
    lage_.paused.store(true);
    update_critical_pending_.store(true);
  }
  const std::string modus = _update_mode();
  const bool uebersprungen = !critical && json_wert::text_oder_leer(config_->get("update_skipped", "")) == version;
  const bool melden = critical || (modus == "ask" && !uebersprungen);
  const Json lage = _richtlinie_lage_fuer(version);
  if (!critical && json_wert::wahr(lage.value("unterdrueckt", Json(false)))) return;

  if (!critical && updater) {
    try {
      const bool mit_richtlinie = json_wert::text_oder_leer(lage.value("art", Json("keine"))) != "keine";
      const bool gewollt = mit_richtlinie ? json_wert::wahr(lage.value("laden", Json(false))) : modus == "auto";
      if (gewollt && _update_laden_grund().empty()) updater->download_quiet();
    } catch (...) {
      // The offer is still shown.
    }
  }
  if (critical) {
    tray_->notify(t("main.update.notify", {{"app", branding::APP_NAME}}),
                  t("main.update.available", {{"version", version}}));
  }
  // A window with the interface's own update display shows the offer itself.
  if (bruecke()) {
    window_->notify_update(version, critical);
    return;
  }
  if (critical) {
    const Json info{{"latest", version}};
    start::shatter_dialog(&info, nullptr, config_.get(), updater_.load().get(), start::STUFE_PFLICHT, [this] { _beenden_fuer_update(); });
    return;
  }
  if (!melden) return;
  bool jetzt = false;
  if (start::absturzfenster_erlaubt()) {
    jetzt = ui::fehlerkasten::frage(qt("main.update.title", {{"app", branding::APP_NAME}}),
                                    qt("main.update.available", {{"version", version}}), qt("main.update.question"),
                                    qt("main.update.now"), qt("main.update.later"));
  }
  if (!jetzt) return;
  if (app_update_) {
    app_update_->start([bote = update_bote_] { bote->senden([](Controller& c) { c._update_beenden_anfordern(); }); });
    return;
  }
  if (!updater) return;
  // The updater's own message is not for the user; the process ends by
  // itself after the hand-over.
  updater->apply_and_restart([bote = update_bote_](const std::string&) {
    bote->senden([](Controller& c) { Q_EMIT c.sig_error(qt("update.error")); });
  });
}

void Controller::_on_update_anzeige() {
  fenster::Hauptbruecke* be = bruecke();
  if (!be) return;
  bool laeuft = false;
  std::string phase;
  int pct = 0;
  long long total = 0;
  long long done = 0;
  try {
    laeuft = be->updateApplying();
    phase = be->updatePhase().toStdString();
    pct = be->updateProgress();
    total = be->updateModelTotal();
    done = be->updateModelDone();
  } catch (...) {
    return;
  }
  auto [zustand, wert] = taskleiste::zustand_fuer(laeuft, phase, pct);
  if (laeuft) std::tie(zustand, wert) = modell_balken(phase, total, done, {zustand, wert});
  // A bar never shown is not cleared on every change; the first change
  // after a run always clears it.
  if (zustand != taskleiste::AUS || taskleiste_aktiv_) {
    try {
      taskleiste_->setze(_fenster_griff(), zustand, wert);
      taskleiste_aktiv_ = zustand != taskleiste::AUS;
    } catch (...) {
    }
  }
  if (!laeuft) {
    update_hinweis_gezeigt_ = false;
    if (phase == "ready") start::update_fertig_melden(*this);
    return;
  }
  if (phase == taskleiste::PHASE_NEUSTART && !update_hinweis_gezeigt_) {
    update_hinweis_gezeigt_ = true;
    _melde_neustart();
  }
}

std::uintptr_t Controller::_fenster_griff() const {
  // A handle that was never created stays 0 rather than being forced into
  // existence here.
  try {
    const QWindow* haupt = window_ ? window_->hauptfenster_wenn_geladen() : nullptr;
    if (haupt && haupt->handle()) return static_cast<std::uintptr_t>(haupt->winId());
  } catch (...) {
  }
  return 0;
}

void Controller::_melde_neustart() noexcept {
  try {
    tray_->notify(t("update.tray.restart.title", {{"app", branding::APP_NAME}}),
                  t("update.tray.restart.body", {{"app", branding::APP_NAME}}));
  } catch (...) {
  }
}

void Controller::update_bruecke_verbinden(fenster::Hauptbruecke& b) {
  connect(&b, &fenster::Hauptbruecke::updateChanged, this, &Controller::_on_update_anzeige);
  connect(&b, &fenster::Hauptbruecke::updateExitRequested, this, &Controller::_quit);
}

}  // namespace quorvel::controller
