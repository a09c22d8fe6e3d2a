#pragma once

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/logging.h"
#include "files/eingaenge/qt/eingaenge_bruecke.h"
#include "files/eingaenge/pc_ton/pc_ton.h"
#include "files/eingaenge/wachordner/wachordner.h"

// The bridge's own state, shared by its area files only.
namespace quorvel::eingaenge::bruecke {

logging::Channel& log();
// Logs `meldung` with the failure's type, never its text (it may carry a
// path).
void log_fehler(const std::string& meldung, const std::exception_ptr& fehler) noexcept;

// The bridge a watcher's worker reports to; emptied by the bridge's end
// under `m`, so no report meets a bridge half gone.
struct Meldeweg {
  std::mutex m;
  EingaengeBruecke* b = nullptr;
};

// Written once by the reconciliation worker, read by the interface thread.
struct ErgebnisBox {
  std::mutex m;
  std::condition_variable fertig;
  bool da = false;
  std::optional<Befund> wert;
};

struct EingaengeBruecke::Zustand {
  QPointer<QObject> backend;
  config::Einstellungen* config = nullptr;
  Teile teile;
  QStringList offen;
  bool rk_an = false;
  QString rk_key;
  QTimer* rk_takt = nullptr;
  std::shared_ptr<ErgebnisBox> rk_ergebnis;
  std::thread rk_faden;
  QString wd_pfad;
  std::unique_ptr<wachordner::Wachordner> wd;
  std::tuple<QString, int, int> wd_stand{"aus", 0, 0};
  QTimer* wd_takt = nullptr;
  std::shared_ptr<Meldeweg> meldeweg = std::make_shared<Meldeweg>();
  bool eigene_pc_fabrik = false;
  std::unique_ptr<pc_ton::PcTonMitschrift> pc;
  int pc_lauf = 0;  // the current run's number; its reports carry it
  // The run's start opens the sound source and the recording's file, so it
  // runs here; it reports back queued. Joined before the run object goes.
  std::thread pc_start_faden;
  bool pc_start_laeuft = false;
  bool pc_stopp_gewuenscht = false;  // a stop asked for while the start still ran
  // The save's slow half (moving the recording, writing the text) runs
  // here; the hand-overs to the converter wait for it.
  std::thread pc_speicher_faden;
  // The pasted audio's file is written here; the converter gets it after.
  std::thread za_faden;
  bool pc_speichert = false;
  int pc_nachreichen = 0;
  std::shared_ptr<std::atomic<double>> pc_pegel = std::make_shared<std::atomic<double>>(0.0);
  double pc_gemeldeter_pegel = -1.0;
  QTimer* pc_takt = nullptr;
  QString pc_zustand = "bereit";
  QString pc_fehler;
  int pc_dauer = 0;
  bool erkennung_da = false;
  ui_qml::sitzung_steuerung::Erkennung erkenne;
  ui_qml::sitzung_steuerung::Nebentuer tuer;
  ui_qml::sitzung_steuerung::Diktatlage lage;
};

using Lieferung = std::pair<std::vector<std::string>, std::string>;
// Makes `b` the bridge deliveries go to and hands over what waited for it.
std::vector<Lieferung> _anmelden(EingaengeBruecke* b);
// From now on deliveries wait for the next bridge.
void _abmelden(EingaengeBruecke* b);

// The truth of a stored setting as the settings file may hold it.
bool wahr(const nlohmann::ordered_json& wert);

}  // namespace quorvel::eingaenge::bruecke
