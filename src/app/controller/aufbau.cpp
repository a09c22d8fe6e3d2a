// Construction: every collaborator in its fixed order. Later steps read what
// earlier ones set, so the order is part of the behaviour.
#include <QApplication>

#include <pthread.h>

#include "account/account.h"
#include "account/geraete_fingerabdruck.h"
#include "app/controller/controller.h"
#include "app/fenster/pill_farben.h"
#include "app/start/prioritaet.h"
#include "app/verdrahtung/app_log.h"
#include "ui/widgets/tray.h"
#include "app/diktat/injektor_wahl.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/config_appdata.h"
#include "core/json_wert.h"
#include "core/version.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/zuhoeren/anschluss/empfang.h"
#include "dictation/triggers/zuhoeren/zuhoeren.h"
#include "overlays/pill/pill.h"
#include "overlays/untertitel/untertitel.h"
#include "records/history/history.h"
#include "update/richtlinie_auswertung.h"

namespace quorvel::controller {
namespace {

std::string text(config::Config& cfg, const char* key, const char* vorgabe) {
  auto wert = cfg.get(key, vorgabe);
  return wert.is_string() ? wert.get<std::string>() : std::string(vorgabe);
}

}  // namespace

Controller::Controller(QApplication& app, std::unique_ptr<config::Config> cfg, Bausteine bausteine)
    : QObject(nullptr), app_(app), bausteine_(std::move(bausteine)) {
  zeitgeber_ = bausteine_.zeitgeber(*this);
  config_ = cfg ? std::move(cfg) : bausteine_.config_laden();
  // Read at each call: the account client works in the settings held now.
  account::set_config_quelle([this] { return config_.get(); });
  // Measured in the background now, so the first sign-in finds it ready.
  (void)account::geraete_schutz::prewarm_fingerprint();
  vorlauf_und_verlauf();
  maschine_und_erkenner();
  veroeffentlichen();
  ausgabe();
  pille_und_fenster();
  oberflaeche_und_takte();
  try {
    kuerzel_und_verdrahtung();
    laufmarke_und_abschluss();
  } catch (...) {
    // The listening mode lives in the base and would outlast the members
    // its workers use.
    zuhoeren_loesen();
    throw;
  }
}

Controller::~Controller() {
  // From here on no updater callback reaches this object.
  update_bote_->kappen();
  // Its thread writes the settings, which go before the building blocks.
  if (bausteine_.verwaltung.warmhalten_beenden) bausteine_.verwaltung.warmhalten_beenden();
  // A policy evaluation still running reads the settings and the window;
  // the side jobs (notice checks, the display's policy actions) read members
  // declared after their owner, so they end first. One still busy past the
  // bound is joined when its owner goes.
  if (const auto r = richtlinie()) r->beenden();
  nebenfaeden_.beenden(10.0);
  diktat_faeden_.reset();
  // The dictation-side workers book into the telemetry and reach much of
  // this object; they end before the first member they use goes.
  for (std::jthread* f : {&mitlauf_faden_, &vorschau_faden_, &rettung_faden_, &rettung_vorschau_faden_,
                          &vorschau_frist_faden_}) {
    f->request_stop();
    if (f->joinable()) f->join();
  }
  // Exchange workers build and swap engines; stopped before what they use.
  tausch_faeden_.clear();
  // The word and account jobs still ask this object for its account.
  auftraege_.beenden();
  // The priority's time limit runs on a thread of its own, ended with us.
  start::prioritaet_frist_beenden();
  // Listening workers still ask this object for its lock and injector.
  zuhoeren_loesen();
  // The reporter is the process's; nothing may reach this object once it goes.
  try {
    bausteine_.injector_melder({});
  } catch (...) {
  }
}

void Controller::geschuetzt(const char* tag, const std::function<void()>& schritt) {
  try {
    schritt();
  } catch (const std::exception&) {
    if (tag) verdrahtung::log_internal(tag, std::current_exception());
  }
}

verdrahtung::Takt& Controller::neuer_takt(const std::string& name, int ms, bool wiederholend, std::function<void()> bei_ablauf) {
  takte_.emplace_back(name, zeitgeber_->takt(ms, wiederholend, std::move(bei_ablauf)));
  return *takte_.back().second;
}

void Controller::faden(const char* name, std::function<void()> arbeit) {
  faeden_.emplace_back([name, arbeit = std::move(arbeit)] {
    pthread_setname_np(pthread_self(), name);
    try {
      arbeit();
    } catch (const std::exception&) {
      verdrahtung::log_internal(name, std::current_exception());
    }
  });
}

void Controller::vorlauf_und_verlauf() {
  history_ = bausteine_.history();
  faden("notfall_retten", [this] { _notfall_retten(); });
  bausteine_.rettung_aufraeumen();
  Json vorbereitung;
  geschuetzt(nullptr, [&] { vorbereitung = bausteine_.absturz.bericht_vorbereiten(); });
  geschuetzt(nullptr, [&] { bausteine_.absturz.jetzt_senden(); });
  geschuetzt(nullptr, [&] {
    connect(this, &Controller::sig_absturz_bericht, this, &Controller::absturz_anzeigen, Qt::QueuedConnection);
  });
  if (json_wert::wahr(vorbereitung)) faden("absturzbericht", [this, vorbereitung] { absturz_auswerten(vorbereitung); });
  diktat_offen_vorher_ = bausteine_.journal_aktivieren();
  zeitgeber_->spaeter(0, [this] { diktat_wiederanlauf(); });
  geschuetzt("woerter_timer", [&] {
    neuer_takt("_woerter_timer", WOERTER_TAKT_MS, true, [this] { woerter_nachholen(); }).start();
    zeitgeber_->spaeter(20000, [this] { woerter_nachholen(); });
  });
  neuer_takt("_data_push_timer", DATA_PUSH_MS, false,
             [this] { geschuetzt("data_push", [this] { _push_account_data(); }); });
  {
    auto geladen = bausteine_.woerterbuch_laden();
    std::lock_guard l(dict_lock_);
    dict_data_ = std::move(geladen);
  }
  dict_account_key_ = bausteine_.woerterbuch_konto();
  try {
    account_.store(std::make_shared<const Json>(bausteine_.konto_laden()));
  } catch (const std::exception&) {
    account_.store(nullptr);
  }
  // A stored value that is no whole number counts as no sequence yet.
  lb_seq_ = json_wert::als_ganzzahl(config_->get("lb_seq", 0)).value_or(0);
}

void Controller::maschine_und_erkenner() {
  auto& v = bausteine_.verwaltung;
  // The checks below save one after another, each save with its disk
  // flushes, while the start waits on this thread; their changes reach the
  // disk once, on a worker. A failed write is logged there as any save's.
  const auto sammlung = config_->sammeln([this] { faden("einstellungen_sichern", [this] { (void)config_->save(); }); });
  hw_changed_ = v.check_hw_change(*config_);
  v.kerne_neu_berechnen(*config_);
  // Before the first-start rules clear the update note.
  _update_versuch_melden();
  v.pruefe_erststart(*config_, hw_changed_);
  geschuetzt("parakeet_wiederaufnahme", [&] { v.parakeet_wiederaufnahme(*config_); });
  v.engine_heilen(*this);
  geschuetzt("warmhalten_entscheiden", [&] { v.warmhalten_starten(*config_); });
  engine_.store(std::shared_ptr<recogniser::Recogniser>(v.build_engine(*config_)));
  engine_id_.set(v.engine_identity(*config_));
  const auto perf = v.telemetrie(*config_);
  perf_.store(perf);
  if (perf && hw_changed_) geschuetzt("perf_vergessen", [&] { perf->vergessen(); });
  if (perf) geschuetzt("messkontext", [&] { perf->bind_context(*config_); });
}

void Controller::ausgabe() {
  injector_.store(std::shared_ptr<injector::TextInjector>(
      bausteine_.injector(diktat::injektor_optionen(*config_, bausteine_.legal_guard))));
  geschuetzt("ablage.melder", [&] {
    bausteine_.injector_melder([this](const std::string& satz) { Q_EMIT sig_error(QString::fromStdString(satz)); });
  });
}

void Controller::pille_und_fenster() {
  pill_ = bausteine_.pill();
  {
    const std::string skin = text(*config_, "skin", "capsule");
    pill_->set_skin(skin, fenster::_skin_colors(*config_, skin));
  }
  pill_->set_bg_mode(text(*config_, "skin_bg", "solid"));
  pill_->set_level_provider([this] { return pegel(); });
  window_ = create_window();
  nachbarquellen_anschliessen();
}

void Controller::oberflaeche_und_takte() {
  bruecke_verbinden();
  if (const auto stand = account_.load()) lb_token_geben(*stand);
  tray_ = bausteine_.tray(*config_);
  connect(tray_.get(), &ui::tray::Tray::show_window, this, &Controller::show_window);
  rettung_ohne_bruecke_verbinden();
  nebenwege_verbinden();
  einstellungen_fenster_beenden_verbinden();
  neuer_takt("_idle_timer", 60000, true, [this] { idle_check(); }).start();
  neuer_takt("_mikro_nachfuehr_timer", 500, true, [this] { _mikro_nachfuehr_tick(); });
  neuer_takt("_zielrahmen_timer", 150, true, [this] { _zielrahmen_tick(); });
  // The recording beat; the recording start starts it.
  neuer_takt("_preview_timer", 750, true, [this] { _takt_tick(); });
  upgrade_einrichten();
}

void Controller::kuerzel_und_verdrahtung() {
  hotkeys_ = bausteine_.hotkeys(text(*config_, "ptt_key", "right ctrl"), text(*config_, "toggle_key", "ctrl+alt+space"));
  verdrahten();
  geschuetzt("zuhoeren", [&] { zuhoeren_anschliessen(); });
  try {
    hotkeys_->start();
  } catch (const std::exception&) {
    // The external trigger still works.
    verdrahtung::log_zeile("hotkeys", "keine Eingabe-Schnittstelle: ohne globale Tastenkürzel");
  }
}

void Controller::laufmarke_und_abschluss() {
  const auto ordner = config::appdata_dir();
  geschuetzt(nullptr, [&] { bausteine_.absturz.lauf_beginnen(ordner, version::VERSION); });
  geschuetzt(nullptr, [&] {
    neuer_takt("_lebenszeichen_takt", 60000, true, [this] { lebenszeichen(); }).start();
    lebenszeichen();
  });
  // The user's clipboard must not stay with a dictation when the program ends.
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { bausteine_.ablage_zurueckgeben(); });
  quit_haken_verbinden();
  auto& v = bausteine_.verwaltung;
  geschuetzt("update_auftrag", [&] { v.rueckkehr_in_der_einrichtung(*this); });
  handy_anbinden();
  v.preload_model(*this);
  if (hw_changed_) zeitgeber_->spaeter(1500, [this] { bausteine_.verwaltung.reoptimize_after_hw_change(*this); });
  zeitgeber_->spaeter(2500, [this] { bausteine_.verwaltung.sync_account_settings(*this); });
  updater_einrichten();
  killswitch_check();
  neuer_takt("_update_timer", 3600000, true, [this] { _update_pruefen(); }).start();
  neuer_takt("_killswitch_timer", 300000, true, [this] { killswitch_check(); }).start();
  neuer_takt("_ruhe_timer", RUHE_TAKT_MS, true, [this] { _update_ruhe_tick(); }).start();
  // A history file that could not be read at load is reported once the window stands.
  geschuetzt("verlauf", [this] { _melde_verlauf_stoerung(); });
}

}  // namespace quorvel::controller
