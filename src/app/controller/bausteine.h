#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engines/engine_bereitstellung.h"
#include "core/config.h"
#include "models/perf_tracker.h"
#include "platform/clock.h"
#include "dictation/engines/recogniser.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/textrules/dictionary.h"
#include "records/diktat_journal/journal.h"
#include "update/aktualisierer.h"
#include "update/update_grossbild/update_grossbild.h"

class QObject;

namespace quorvel::history {
class History;
}
namespace quorvel::hotkeys {
class GlobalHotkeys;
}
namespace quorvel::ui::pill {
class Pill;
}

// Where the controller gets its collaborators from: one factory or operation
// per collaborator, so tests build the controller from the real settings and
// platform with narrow fakes. The defaults are the program's own; an owner
// that is not built yet answers with the least behaviour the controller can
// live with, and replaces its default when it lands.
namespace quorvel::ui::tray {
class Tray;
}

namespace quorvel::zeitgeber {
class Zeitgeber;
}  // namespace quorvel::zeitgeber


namespace quorvel::fenster {
class Hauptfenster;
}  // namespace quorvel::fenster

namespace quorvel::controller {

using Tray = ui::tray::Tray;


class Controller;

using Json = nlohmann::ordered_json;

// The previous run's crash evaluation and this run's marker.
struct Absturzdienste {
  // Null, false or empty: nothing to evaluate.
  std::function<Json()> bericht_vorbereiten;
  std::function<void()> jetzt_senden;
  std::function<Json(const Json& vorbereitung, bool nach_neustart, bool neustart_ausgesetzt)> bericht_auswerten;
  std::function<void(const Json& ergebnis, const std::filesystem::path& crash_log)> melden_absturz;
  std::function<void(const std::filesystem::path& appdata, const std::string& version)> lauf_beginnen;
  std::function<void(const std::filesystem::path& appdata)> lauf_lebenszeichen;
  std::function<void(const std::filesystem::path& appdata)> lauf_beenden;
};

// The engine management's steps at construction.
struct Engineverwaltung {
  std::function<bool(config::Config&)> check_hw_change;
  std::function<void(config::Config&)> kerne_neu_berechnen;
  std::function<void(config::Config&, bool hw_changed)> pruefe_erststart;
  std::function<void(config::Config&)> parakeet_wiederaufnahme;
  std::function<void(Controller&)> engine_heilen;
  // Decides about keeping the model warm, at most once more on the owned
  // thread "warmhalten"; `warmhalten_beenden` joins that thread when the
  // controller goes after the event loop (bounded by the inventory's wait).
  std::function<void(config::Config&)> warmhalten_starten;
  std::function<void()> warmhalten_beenden;
  std::function<std::unique_ptr<recogniser::Recogniser>(const config::Quelle&)> build_engine;
  std::function<std::string(const config::Quelle&)> engine_identity;
  // The dictation telemetry of the configured recogniser.
  std::function<std::shared_ptr<telemetry::PerfTracker>(const config::Quelle&)> telemetrie;
  // Starts the model load on a thread of its own; returns at once.
  std::function<void(Controller&)> preload_model;
  std::function<void(Controller&)> reoptimize_after_hw_change;
  std::function<void(Controller&)> sync_account_settings;
  std::function<void(Controller&)> rueckkehr_in_der_einrichtung;
  app_engines::Bereitstellung bereitstellung;
};

// The recording lifecycle and the delivery chain as far as the entry points
// start and end dictations.
struct Aufnahmeweg {
  std::function<void(Controller&)> start_recording;
  std::function<void(Controller&)> finish_recording;
  // Cancels the running model correction; true when a request had begun.
  std::function<bool(Controller&)> abbrich_nachbesserung;
  // Takes up the offer of the uncorrected text.
  std::function<void(Controller&)> on_ki_original_request;
};

struct Bausteine {
  std::function<std::unique_ptr<config::Config>()> config_laden;
  std::function<std::unique_ptr<history::History>()> history;
  std::function<void()> rettung_aufraeumen;
  std::function<std::vector<diktat_journal::OffenesDiktat>()> journal_aktivieren;
  // At quit: the journal's queued lines to disk within its bound.
  std::function<void()> journal_abschliessen;
  // At quit: the display floor's held-back change to its file.
  std::function<void()> boden_flush;
  std::function<dictionary::Record()> woerterbuch_laden;
  std::function<std::string()> woerterbuch_konto;
  // The signed account state (the signed-out state when nobody ever signed
  // in); raises when the stored state is there but cannot be read.
  std::function<Json()> konto_laden;
  Absturzdienste absturz;
  Engineverwaltung verwaltung;
  Aufnahmeweg aufnahme;
  std::function<std::unique_ptr<injector::TextInjector>(injector::Injektoroptionen)> injector;
  std::function<void(std::function<void(const std::string&)> melder)> injector_melder;
  // Hands back every clipboard the injector still holds; the program ends.
  std::function<void()> ablage_zurueckgeben;
  std::function<std::unique_ptr<ui::pill::Pill>()> pill;
  // The main window; ends the start itself when the interface cannot load.
  std::function<std::unique_ptr<fenster::Hauptfenster>(Controller&)> fenster;
  std::function<std::unique_ptr<Tray>(config::Config&)> tray;
  std::function<std::unique_ptr<hotkeys::GlobalHotkeys>(const std::string& ptt, const std::string& toggle)> hotkeys;
  // The legal-terms gate of the injector: true while the current acceptance
  // is on record.
  std::function<bool()> legal_guard;
  std::function<bool()> livemodus;
  std::function<std::unique_ptr<zeitgeber::Zeitgeber>(QObject& kontext)> zeitgeber;
  // The monotonic clock of the controller's bounded waits.
  std::shared_ptr<platform::Clock> uhr;
  // The update feed client; none means the program has none.
  std::function<std::shared_ptr<update::Aktualisierer>(config::Config&)> updater;
  // False: the program runs without the in-app update job, and an accepted
  // update goes to the updater directly.
  bool update_auftrag = true;
  // The full-window update picture, a child of `eltern`; none or a raise:
  // the update display keeps its small window.
  std::function<update_grossbild::Grossbild*(update_grossbild::Grossbild::FensterHolen fenster, QObject& eltern,
                                             std::shared_ptr<platform::Clock> uhr)>
      grossbild;
};

// The program's collaborators.
Bausteine programm_bausteine();

}  // namespace quorvel::controller
