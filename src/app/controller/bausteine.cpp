#include "app/controller/bausteine.h"

#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "ui/widgets/tray.h"
#include "app/engines/engine_fabrik.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/verdrahtung.h"
#include "app/engines/parakeet_anlaeufe.h"
#include "app/start/start_pruefungen.h"
#include "models/asr_policy.h"
#include "app/start/versionstor.h"
#include "app/engines/warmhalten.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "dictation/injection/injector/zustell_protokoll.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "overlays/pill/pill.h"
#include "platform/backend.h"
#include "records/history/history.h"
#include "records/rettung/rettung.h"
#include "records/zahlen_boden.h"
#include "core/config_appdata.h"
#include "watch/absturz.h"
#include "watch/fehlermelder.h"

namespace quorvel::controller {
namespace {

// The crash module's start report, in its fast and its slow part, and the
// run marker.
Absturzdienste absturz_vorgabe() {
  return Absturzdienste{
      .bericht_vorbereiten = [] { return absturz::bericht_vorbereiten(config::appdata_dir()); },
      .jetzt_senden = [] { fehlermelder::jetzt_senden(); },
      .bericht_auswerten =
          [](const Json& vorbereitung, bool nach_neustart, bool neustart_ausgesetzt) {
            absturz::Berichtsoptionen optionen;
            optionen.nach_neustart = nach_neustart;
            optionen.neustart_ausgesetzt = neustart_ausgesetzt;
            return absturz::bericht_auswerten(vorbereitung, optionen);
          },
      .melden_absturz = [](const Json& ergebnis,
                           const std::filesystem::path& crash_log) { fehlermelder::melden_absturz(ergebnis, crash_log); },
      .lauf_beginnen = [](const std::filesystem::path& appdata,
                          const std::string& version) { absturz::lauf_beginnen(appdata, version); },
      .lauf_lebenszeichen = [](const std::filesystem::path& appdata) { absturz::lauf_lebenszeichen(appdata); },
      .lauf_beenden = [](const std::filesystem::path& appdata) { verdrahtung::nachbarn::alle().absturz.lauf_beenden(appdata); },
  };
}

// The engine management's own steps.
Engineverwaltung verwaltung_vorgabe() {
  auto warm = std::make_shared<app_engines::Warmhalten>(app_engines::gpu_bestand_quelle());
  return Engineverwaltung{
      .check_hw_change = [](config::Config& cfg) { return start::_check_hw_change(cfg); },
      .kerne_neu_berechnen = [](config::Config& cfg) { start::_kerne_neu_berechnen(cfg); },
      .pruefe_erststart = [](config::Config& cfg, bool hw_changed) { start::_pruefe_erststart(cfg, hw_changed); },
      .parakeet_wiederaufnahme = [](config::Config& cfg) { app_engines::_parakeet_wiederaufnahme(cfg); },
      .engine_heilen = [](Controller& c) { c._engine_heilen(); },
      .warmhalten_starten = [warm](config::Config& cfg) { warm->starten(cfg); },
      .warmhalten_beenden = [warm] { warm->beenden(); },
      .build_engine = [](const config::Quelle& cfg) { return app_engines::build_engine(cfg); },
      .engine_identity = [](const config::Quelle& cfg) { return app_engines::_engine_identity(cfg).dump(); },
      .telemetrie =
          [](const config::Quelle& cfg) {
            // The dictation books after its recognition, before its text is
            // typed: the routine writes of the file must not hold it up.
            auto buch = std::make_shared<telemetry::PerfTracker>(asr_policy::perf_path(cfg));
            buch->nebenher_schreiben();
            return buch;
          },
      .preload_model = [](Controller& c) { c._preload_model(); },
      .reoptimize_after_hw_change = [](Controller& c) { c._reoptimize_after_hw_change(); },
      .sync_account_settings = [](Controller& c) { c._sync_account_settings(); },
      .rueckkehr_in_der_einrichtung = [](Controller& c) { c._rueckkehr_in_der_einrichtung(); },
      .bereitstellung = app_engines::bereitstellung_vorgabe(),
  };
}

// The controller's own recording lifecycle.
Aufnahmeweg aufnahme_vorgabe() {
  return Aufnahmeweg{
      .start_recording = [](Controller& c) { c._start_recording(); },
      .finish_recording = [](Controller& c) { c._finish_recording(); },
      .abbrich_nachbesserung = [](Controller& c) { return c.abbrich_nachbesserung(); },
      .on_ki_original_request = [](Controller& c) { c._ki_original_anfordern(); },
  };
}

}  // namespace

Bausteine programm_bausteine() {
  return Bausteine{
      .config_laden = [] { return config::Config::load(); },
      // Bound to the account on disk at once: the controller binds it to
      // that account anyway, and reading the device's lists first would
      // read and decrypt a history nobody is shown.
      .history =
          [] {
            std::string konto;
            try {
              konto = account::account_key(account::email(account::stand_laden()));
            } catch (...) {
              // An account that cannot be read is no account, as everywhere at start.
            }
            return std::make_unique<history::History>(konto);
          },
      .rettung_aufraeumen = [] { rettung::aufraeumen(); },
      .journal_aktivieren = [] { return diktat_journal::JOURNAL().aktivieren(); },
      .journal_abschliessen = [] { diktat_journal::JOURNAL().abschliessen(); },
      .boden_flush = [] { zahlen_boden::BODEN().flush(); },
      .woerterbuch_laden = [] { return dictionary::load(); },
      .woerterbuch_konto = [] { return dictionary::current_account(); },
      .konto_laden = [] { return account::stand_laden(); },
      .absturz = absturz_vorgabe(),
      .verwaltung = verwaltung_vorgabe(),
      .aufnahme = aufnahme_vorgabe(),
      .injector = [](injector::Injektoroptionen o) { return std::make_unique<injector::TextInjector>(std::move(o)); },
      .injector_melder = [](std::function<void(const std::string&)> m) { injector::setze_melder(std::move(m)); },
      .ablage_zurueckgeben = [] { injector::zwischenablage_zurueckgeben(); },
      .pill =
          [] {
            auto umgebung = ui::pill::programm_umgebung();
            umgebung.uebersetzung = [](std::string_view key) { return verdrahtung::nachbarn::katalogtext(key); };
            return std::make_unique<ui::pill::Pill>(std::move(umgebung));
          },
      // An interface that cannot be built ends the start with its error window.
      // The bridge gets the controller's settings and history as it is made.
      .fenster = [](Controller& c) {
        return std::make_unique<fenster::Hauptfenster>(
            [](const std::exception& fehler) {
              Controller::oberflaeche_fehlt(std::make_exception_ptr(std::runtime_error(fehler.what())));
            },
            [&c](ui_qml::Werkzeuge& w) {
              verdrahtung::discord_bot_verdrahten(w);
              w.backend = [&c](QObject* parent, std::function<std::string()> token) -> QObject* {
                fenster::Hauptbruecke::Anfang anfang;
                anfang.config = &c.config();
                anfang.history = &c.history();
                anfang.token_provider = std::move(token);
                return new fenster::Hauptbruecke(std::move(anfang), parent);
              };
            });
      },
      .tray = [](config::Config& cfg) { return std::make_unique<Tray>(nullptr, &cfg); },
      .hotkeys =
          [](const std::string& ptt, const std::string& toggle) {
            return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle,
                                                            hotkeys::umgebung_mit_injektor(platform::input_api()));
          },
      .legal_guard = [] { return account::legal_acceptance::local_access_allowed(); },
      .livemodus = [] { return paths::ist_livemodus(); },
      .zeitgeber = [](QObject& kontext) { return verdrahtung::qt_zeitgeber(kontext); },
      .uhr = platform::system_clock(),
      // The packaged program's updater has the framework client; a
      // development run's has none and reports every check unreachable.
      .updater = [](config::Config& cfg) { return std::make_shared<update::Aktualisierer>(&cfg); },
      .update_auftrag = true,
      .grossbild =
          [](update_grossbild::Grossbild::FensterHolen fenster, QObject& eltern, std::shared_ptr<platform::Clock> uhr) {
            return new update_grossbild::Grossbild(std::move(fenster), &eltern, std::move(uhr));
          },
  };
}

}  // namespace quorvel::controller
