#pragma once

// src/app/controller/: the dictation controller, one class with a file per concern, the dictation road's
// members among them (the road's own pieces live in diktat/). May include every library the app links and
// every other folder of src/app: those folders are one library with the controller.

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <stdexcept>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/controller/auftraege.h"
#include "app/controller/bausteine.h"
#include "app/diktat/diktatlauf.h"
#include "ai/ki_voice.h"
#include "app/fenster/wartebalken.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "models/perf_tracker.h"
#include "app/diktat/erkennung.h"
#include "app/fenster/hauptfenster.h"
#include "app/diktat/mikrofon.h"
#include "app/diktat/vorrang_sperre.h"
#include "account/besitz_stand.h"
#include "ai/ki_voice.h"
#include "core/bote.h"
#include "core/config.h"
#include "dictation/audio/raumpegel.h"
#include "dictation/injection/systemgrenzen.h"
#include "app/fenster/sound_player.h"
#include "discord/push_mute.h"
#include "phone/handy/anbindung.h"
#include "update/aktualisierer.h"
#include "update/update_bericht.h"
#include "update/app_update/app_update.h"
#include "app/diktat/vorrang_sperre.h"
#include "core/config.h"
#include "records/diktat_journal/faeden.h"
#include "dictation/guards/speech_guard/tonprobe.h"
#include "dictation/triggers/zuhoeren/anschluss/gastgeber.h"
#include "interpreter/dolmetscher_quelle.h"
#include "chat/ziziru_diktat_quelle.h"
#include "models/downloader/fortschritt.h"

class QApplication;
class QSystemTrayIcon;

namespace quorvel::ui_qml::sitzung_steuerung {
struct Diktatlage;
}
namespace quorvel::audio {
class AudioRecorder;
}

namespace quorvel::ui::untertitel {
class Untertitel;
}
namespace quorvel::nachbearbeitung_modell {
class Beobachter;
}
namespace quorvel::richtlinie_auswertung {
class Auswertung;
struct Bericht;
}
namespace quorvel::taskleiste {
class Taskleiste;
}
namespace quorvel::tonsteuerung {
class Tonsteuerung;
}
namespace quorvel::asr_upgrade {
class UpgradeService;
}

namespace quorvel::zeitgeber {
class Takt;
class Zeitgeber;
}  // namespace quorvel::zeitgeber


namespace quorvel::fenster {
class Wartebalken;
}

namespace quorvel::discord_recording {
class Erneuerung;
}

namespace quorvel::controller {

// Start flags the start sets before the controller exists: this start
// follows a crash, and the automatic restart after a crash is suspended.
inline std::atomic<bool> NACH_ABSTURZ{false};
inline std::atomic<bool> NEUSTART_AUSGESETZT{false};

// No processing or delivery without the accepted terms.
class LegalProofMissing : public std::runtime_error {
 public:
  LegalProofMissing();
};

// The one central object of the interactive program, on the interface
// thread for the whole run. Construction builds every dictation
// collaborator in a fixed order; the recording lifecycle, recognition and
// engine management add their operations to the same object.
// The dictation's flags that the recording lifecycle and its workers write
// and the entry points read; atomics, since workers clear them.
struct Diktatlage {
  std::atomic<bool> busy{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> diktat_schliesst{false};
  std::atomic<bool> discord_pending{false};
  std::atomic<bool> discord_cancelled{false};
  std::atomic<bool> discord_ptt_held{false};
  // An offer to deliver the running dictation without its AI correction.
  std::atomic<bool> ki_original_request{false};
};

// Recognition through the controller counts its retries into the running
// dictation; the listening mode finds in it its host.
class Controller : public QObject, public diktat::Erkennungsstand, public zuhoeren::Gastgeber {
  Q_OBJECT

 public:
  static constexpr int WOERTER_TAKT_MS = 300000;

  // Without `cfg` the settings are loaded. Raises what an unguarded step
  // raises; the running controller is then none again and every thread
  // started so far is joined.
  Controller(QApplication& app, std::unique_ptr<config::Config> cfg = nullptr,
             Bausteine bausteine = programm_bausteine());
  ~Controller() override;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The running controller, or null before it exists.
  static Controller* laufend();

  config::Config& config() { return *config_; }
  fenster::Hauptfenster* window() { return window_.get(); }
  Tray& tray() { return *tray_; }
  hotkeys::GlobalHotkeys* hotkeys() override { return hotkeys_.get(); }
  ui::pill::Pill& pill() { return *pill_; }
  history::History& history() { return *history_; }
  // The injector in force; any thread.
  std::shared_ptr<injector::TextInjector> text_injector() const { return injector_.load(); }
  zuhoeren::Injektor injector() override;
  std::shared_ptr<recogniser::Recogniser> engine() const override { return engine_.load(); }
  std::string engine_id() const { return engine_id_.get(); }
  // The account state the controller holds; null without one.
  Json account() const {
    auto stand = account_.load();
    return stand ? *stand : Json();
  }
  const dictionary::Record& dict_data() const { return dict_data_; }
  // A copy for other threads: the interface thread replaces the record
  // under the same lock.
  dictionary::Record dict_kopie() const {
    std::lock_guard l(dict_lock_);
    return dict_data_;
  }
  const std::string& dict_account_key() const { return dict_account_key_; }
  bool hw_changed() const { return hw_changed_; }
  long long lb_seq() const;

  bool busy() const override { return lage_.busy.load(); }
  bool paused() const override { return lage_.paused.load(); }
  std::string pill_state() const { return last_pill_state_; }
  bool ui_ready() const override { return ui_ready_; }
  // An update job stands in a phase before "ready" or "cancelled": the
  // notice of a finished update waits for it.
  bool update_laeuft() const;
  // The main bridge's diagnostic send; empty while there is no bridge.
  std::function<bool(const std::string&)> diagnose_senden() const { return {}; }

  // Callable from any thread: queued onto the interface thread.
  void sig_show_request();
  void sig_extern(const std::string& wort);

  void starte_ohne_fenster();
  void show_window();

  // How many show requests and external commands arrived (for the tests of
  // the hand-over, which watch the running program from outside).
  int gezeigt() const { return gezeigt_; }

  // The display level of the running recording; 0.0 between dictations.
  double pegel() const;
  // The recording lifecycle's timer slots, filled by that lifecycle.
  void diktat_wiederanlauf();
  void woerter_nachholen();
  void idle_check();
  void killswitch_check();

  // The one failure path of an interface that cannot be loaded: the reason
  // goes to crash.log (S-202), the user sees a plain sentence, and the
  // process ends with status 1 without its quit sequence. `beim_aufbau`:
  // the window could not be built at construction, where the reason is the
  // full call chain; otherwise its deferred load failed.
  [[noreturn]] static void oberflaeche_fehlt(std::exception_ptr fehler, bool beim_aufbau = false);

  // Opens the pill's gate once the interface is ready and shows a state and
  // a crash notice that arrived earlier; later calls do nothing.
  void mark_ui_ready();
  // The start's own notices (the one of a desktop without a tray) are still
  // to come: the dialog of an earlier crash waits for them, so it stands over
  // them instead of under them, however long the start takes.
  void start_hinweise_erwarten() noexcept { start_hinweise_offen_ = true; }
  void start_hinweise_gezeigt();
  // What the pill shows for a dictation state: a background load with no
  // recording and no dictation shows none.
  std::string pille_zustand(const std::string& state) const;

  // Dictation codes about the sound, not the recognition: the onboarding's
  // test field judges those from the sound itself.
  static constexpr std::array<std::string_view, 4> PROBETEST_TON_CODES{"D-100", "D-101", "D-102", "D-108"};
  // Why the onboarding's trial dictation did not start: "modell" or "mikro";
  // nothing outside the trial.
  void probetest_fehler(const std::string& art);
  // The code of a trial dictation that ended with a recognition error.
  void probetest_code(const std::string& code);
  // Answers the onboarding's question whether the engine is really ready.
  void engine_zustand_melden();

  // Whether the subtitle box is switched on; false whenever the setting
  // cannot be read.
  bool ut_an() const noexcept;
  // Sends `text` to the subtitle box through one of its text signals, from
  // any thread; a subtitle never disturbs a dictation, so nothing raises.
  void ut_melde(void (Controller::*signal)(const QString&), const std::string& text) noexcept;
  ui::untertitel::Untertitel* untertitel() const { return untertitel_.get(); }

  struct BannerArt {
    // The line describes a condition that still holds, so a recording start
    // leaves it standing.
    bool dauerhaft = true;
    std::string quelle{};
    std::string stufe{meldungen_leise()};
  };
  // Every message goes to the message log; only a loud one takes the
  // window's error line, with its persistence and source. The empty text
  // clears the line. Callable from any thread.
  void banner(const std::string& msg, const BannerArt& art);
  void banner(const std::string& msg) { banner(msg, BannerArt{}); }
  // Clears the line only when `quelle` wrote it. Callable from any thread.
  void banner_loeschen(const std::string& quelle);
  bool banner_dauerhaft() const { return banner_dauerhaft_; }
  const std::string& banner_quelle() const { return banner_quelle_; }
  // The error code of the last dictation's end ("D-" and three digits).
  void set_diktat_code(std::optional<std::string> code);

  // The process-wide recognition lock.
  diktat::VorrangSperre& infer_lock() { return infer_lock_; }
  // One recognition of the key dictation; the caller holds the lock's
  // priority door for the whole call.
  diktat::Erkannt _erkenne(std::span<const float> audio, const std::string& language,
                           const diktat::Erkennungswunsch& wunsch = {});
  void neuversuche_dazu(int anzahl) override { diktat_neuversuche_ += anzahl; }
  int diktat_neuversuche() const { return diktat_neuversuche_.load(); }

  // The listening mode's host.
  nlohmann::ordered_json einstellung(const std::string& schluessel, const nlohmann::ordered_json& vorgabe) override;
  void zeige_hinweis(const std::string& text) override;
  void play(int klang) override;
  std::shared_ptr<void> erkennung_nebenbei(double frist_s) override;
  QCoreApplication* app() override;

  Diktatlage& lage() { return lage_; }
  std::shared_ptr<audio::AudioRecorder> recorder() const { return recorder_.load(); }
  void set_recorder(std::shared_ptr<audio::AudioRecorder> rec) { recorder_.store(std::move(rec)); }
  bool capture() const { return capture_; }
  // Which shortcut asked for the pending or running recording start.
  const std::string& discord_quelle() const { return discord_quelle_; }

  // The shortcut entry points, on the interface thread.
  void on_ptt_pressed();
  void on_ptt_released();
  void on_toggle();
  void on_hotkey_storm();
  void on_capture(bool aktiv) { capture_ = aktiv; }

  // Raises LegalProofMissing unless the current acceptance of the terms is
  // on record; every path that processes or delivers text asks first.
  void require_legal_proof() const;
  // What a dictation refused by that check lacks: "anmelden" while nobody
  // is signed in, else "rechtsbestaetigung".
  std::string zugang_luecke() const;
  // After a change of the legal state: a dictation refused for it gets its
  // repeat offered once the check passes. Interface thread.
  void zugang_pruefen();

  // The timers of construction, by their names, for the checks of the
  // schedule (null for a name that does not exist).
  zeitgeber::Takt* takt(const std::string& name) const;

  // ---- The dictation road. Internal operations of the recording lifecycle
  // and of recognition and delivery, public for the road's own parts and
  // their tests. Each block belongs to one concern; keep additions inside
  // their block.

  // -- Recording start, readiness and microphone
  // Keeps a start and an engine switch apart; the start marker never stays set.
  void _start_recording();
  void _start_recording_core();
  // True when recognition can run now: an engine is loaded or its model
  // file is on disk. Shows nothing.
  bool _modell_bereit() const;
  // After a refused start: orders the model again, at most one order waiting.
  void _modell_nachbestellen();
  // Loads the engine while the user already speaks; on a worker, never raises.
  void _safe_ensure_loaded() noexcept;
  // The three signs to speak (tone, ducking, "listening") come only once the
  // device delivers sound, or after 4 s at the latest.
  void _aufnahme_bereit_abwarten(const std::shared_ptr<audio::AudioRecorder>& rec);
  void _aufnahme_bereit_melden(const std::shared_ptr<audio::AudioRecorder>& rec);
  // The started recorder of this dictation; raises when no microphone opens.
  diktat::mikrofon::Geoeffnet _mikrofon_oeffnen();
  void _mikro_seite_frisch() noexcept;
  void _stille_schwelle_setzen(const std::string& geraet) noexcept;
  // Follows the silence threshold to the room while a recording runs.
  void _mikro_nachfuehr_tick() noexcept;
  // True when the take holds no voice at all (the caller discards it); never
  // discards in doubt. Leaves its verdict for the flight record.
  bool _mikro_ist_wirklich_still(audio::AudioRecorder& rec, const diktat::DiktatTon& audio = nullptr);
  std::optional<Json> tor_urteil() const { return tor_urteil_.get(); }
  // Tells before speaking that the target window will not take the text.
  void _ziel_grenze_melden() noexcept;
  // -- end recording start

  // -- Recording finish, silence and guards
  void _finish_recording();
  void _finish_recording_daza();
  // The guards armed by a recording start; each names the recorder it was
  // armed for, so a guard of an earlier take leaves a later one alone.
  void _check_mute(const std::shared_ptr<audio::AudioRecorder>& rec);
  void _aufnahme_grenze_hinweis(const std::shared_ptr<audio::AudioRecorder>& rec, int vorlauf_s = 90);
  void _aufnahme_grenze_stopp(const std::shared_ptr<audio::AudioRecorder>& rec);
  // The glow frame follows the foreground window; never raises.
  void _zielrahmen_tick() noexcept;
  void _geraet_weg_melden(const audio::AudioRecorder& rec);

  // A tap without voice: "D-100" and a neutral sentence at the pill.
  static constexpr int TIPPER_FOLGE_LANG = 2;
  static constexpr double TIPPER_HINWEIS_LANG_S = 60.0;
  void _diktat_kurz(bool idle_vor_hinweis = false);
  // The long sentence naming the toggle shortcut and its seconds, or none.
  std::optional<std::pair<std::string, double>> _tipper_satz_lang(int folge);

  // Before typing, the shortcut's modifier keys must be up, or a held
  // Windows key turns the text into shortcuts.
  static constexpr double MOD_LOS_GRENZE_S = 1.5;
  static constexpr double MOD_LOS_TAKT_S = 0.01;
  static bool _taste_unten(int vk) noexcept;
  // The codes of every modifier of both shortcuts, ascending.
  static std::vector<int> _kuerzel_vks(Controller& ctl);
  // Seconds waited; at the limit one log line, and the text goes out anyway.
  static double _warte_modifikatoren_los(Controller& ctl, std::optional<double> grenze_s = std::nullopt,
                                         std::optional<double> takt_s = std::nullopt);
  // Whether the journal watchdog is armed for each dictation.
  void diktat_waechter_setzen(bool an) { diktat_waechter_an_.store(an); }
  // -- end recording finish

  // -- Dictation run, end state, exits and watchdog
  // The worker body of one dictation. Nothing escapes it: a failure past its
  // own fences is logged, the thread ends and the journal's watchdog closes
  // the dictation.
  void _diktat_lauf(diktat::DiktatTon audio, double dauer, diktat::Laufart art = {});
  void _diktat_lauf_daza(diktat::DiktatTon audio, double dauer, const diktat::Laufart& art);
  void _diktat_richter(const diktat::DiktatTon& audio);
  struct DiktatEnde {
    diktat::DiktatTon audio{};
    std::string msg{};
    // The notices show only while this answers true; none allows them.
    std::function<bool()> hinweis_pruefer{};
    // The caller showed notice and banner itself; only the pill is left.
    bool schon_gemeldet = false;
    bool pille = true;
    bool code_im_text = true;
    bool idle_vor_hinweis = false;
    // What the user must do before a dictation can go through ("anmelden",
    // "rechtsbestaetigung"): the pill names it, that step is opened, and
    // the repeat is offered only once the legal gate lets it pass.
    std::string fehlt{};
  };
  // Sets the running dictation's one end state with `code`; a second end
  // state of the same flight recorder is only logged. Any thread. Virtual so
  // the exits behind it can be shown with an end state that fails.
  virtual void _diktat_ende(const std::string& code, const DiktatEnde& ende);
  void _diktat_ende(const std::string& code) { _diktat_ende(code, DiktatEnde{}); }
  // Adds a station to the current dictation's flight recorder; never raises.
  void _flug_station(std::string_view name, std::initializer_list<diktat_codes::Feld> daten = {}) noexcept;
  // The current or last dictation's run state; null before the first.
  std::shared_ptr<diktat::Diktatlauf> diktatlauf() const { return diktatlauf_.load(); }
  // Makes `lauf` the current dictation's run, as each key release does.
  void diktatlauf_setzen(std::shared_ptr<diktat::Diktatlauf> lauf) { diktatlauf_.store(std::move(lauf)); }
  // Follows the emergency exit's replacements of `eigen`, forgets them and
  // answers whether `eigen` is now the current run. Called once, at the end
  // of the worker that owns `eigen`.
  bool _ersatz_folgen(std::shared_ptr<diktat::Diktatlauf>& eigen);
  // Closes a dictation whose worker could not be started ("D-906"); the busy
  // flag is free afterwards, whatever fails. Interface thread.
  void _start_fehler(const diktat::DiktatTon& audio, std::exception_ptr fehler);
  // The last exit when the judge or the end state itself failed: "D-903"
  // through a fresh flight recorder, else a notice without bookkeeping.
  void _fangzaun_notweg(const diktat::DiktatTon& audio, std::exception_ptr fehler);
  // The journal watchdog's verdict ("tot", "frist") on a dictation that has
  // no end state; on the watchdog's thread.
  void _diktat_waechter_fehler(const std::string& kennung, std::string_view urteil);
  // The newest rescued recording, for the pill's repeat of the last dictation.
  std::optional<std::string> letzte_rettung() const { return letzte_rettung_.get(); }
  // Short taps in a row ("D-100"); every other end sets it back to 0.
  std::atomic<int>& tipper_folge() { return tipper_folge_; }
  // The pill's side of a failed dictation, once the interface is ready.
  void on_diktat_fehler(const QString& code, const QString& kurz, bool wiederholbar);

 Q_SIGNALS:
  // A failed dictation for the pill: its code, the short sentence and whether
  // a click may repeat it.
  void sig_diktat_fehler(const QString& code, const QString& kurz, bool wiederholbar);

 public:
  // Makes a new run state with `flug` (a new flight recorder when none) the
  // current one.
  std::shared_ptr<diktat::Diktatlauf> _diktatlauf_beginnen(std::shared_ptr<diktat_codes::Flugschreiber> flug = nullptr);
  // -- end dictation run

  // -- Side roads: idle unload, version block and sign-in gate, voice-chat
  //    mute, AI plan, start priority, quit stopwatch, style change
  // The AI correction of the recording being started, frozen; none means
  // none for this dictation. Interface thread; never raises.
  std::optional<diktat::KiDiktatPlan> _ki_diktat_planen() noexcept;
  // The tray's quick change of the writing style.
  void _on_style_changed(const std::string& preset);
  // Switches the efficiency mode on exactly while the program idles hidden.
  void _tiefer_leerlauf(int mins) noexcept;
  // Stops the engine under the recognition lock; never raises.
  void _unload_engine() noexcept;
  // Wall-clock seconds of the last dictation activity; any thread.
  double last_activity() const { return last_activity_.load(); }
  void _aktivitaet_jetzt() noexcept { last_activity_.store(wanduhr_()); }
  // Test seam: the wall clock of the idle and activity times.
  void set_wanduhr(std::function<double()> uhr) { wanduhr_ = std::move(uhr); }
  // One pass of the notice check, on its worker; raises what its steps raise.
  void _killswitch_lauf();
  // The version block: pauses dictation for good and shows the lock window.
  void _on_shattered(const Json& info);
  // Ends the program for an update program that waits for exactly this.
  void _beenden_fuer_update();
  void _on_gate_changed();
  // Takes back the lock the update policy set.
  void _richtlinie_sperre_loesen();
  bool richtlinie_sperrt() const { return richtlinie_sperrt_.load(); }
  bool update_critical_pending() const { return update_critical_pending_.load(); }
  // The update feed client; none while the program has none.
  void set_updater(std::shared_ptr<update::Aktualisierer> u) { updater_.store(std::move(u)); }
  // The background jobs of the side roads (tests wait for them).
  diktat_journal::Faeden& nebenfaeden() { return nebenfaeden_; }

  // Voice-chat mute: Discord's push-to-mute key is held while a dictation
  // records. Nothing about Discord ever refuses, stops or swallows a
  // dictation. Interface thread.
  static constexpr int DISCORD_FREIGABE_SCHNELL = 15;
  // Instead of opening the microphone when muting is on and the key is
  // neither held nor skipped for this start.
  void _discord_schutz_starten();
  // An empty `fehler` means the key is held.
  void _discord_schutz_bereit(long long generation, const std::string& fehler);
  void _discord_pruefen();
  void _discord_pruefung_fertig(long long generation, const std::string& fehler);
  // Ends the current cycle's guard and releases the key; nothing waits.
  void _discord_schutz_beenden();
  void _discord_freigabe_planen();
  void _discord_freigabe_nochmal();
  // Starts this one dictation's recording without the key.
  void _ohne_discord_schutz_aufnehmen();
  // The one report point for Discord possibly hearing the user.
  void _discord_nicht_stumm_melden(const std::string& grund);
  // Asked by the recording start: a guard whose release failed earlier is
  // ended now (failures ignored). Never blocks a start: always false.
  bool _discord_start_blocked() noexcept;
  // Every quit path: no new guard start, an armed guard's recording stops
  // and its key goes up; a release still failing gets one last try.
  void discord_beim_beenden() noexcept;
  // Follows the setting discord_automute; off ends an armed guard.
  void _discord_settings_changed();
  bool discord_armed() const { return discord_armed_; }
  // On the interface thread asks the settings page (a failure counts as
  // busy); elsewhere its last answer.
  bool discord_setup_busy() const noexcept;
  bool discord_ohne_schutz() const { return discord_ohne_schutz_; }
  bool discord_release_failed() const { return discord_release_failed_; }
  // The dictation tones: configured from sound_theme and sound_volume, and
  // again whenever the settings are applied. The error tone plays while the
  // setting beep is on, as do the start and end tone through play().
  void _sound_konfigurieren();
  void play_fehler();
  fenster::SoundPlayer& sound() { return *sound_; }
  // Test seam: the push-mute guard.
  void set_discord_schutz(std::shared_ptr<discord_pushmute::PushMuteGuard> schutz) {
    discord_schutz_ = std::move(schutz);
  }
 Q_SIGNALS:
  void sig_shatter(const nlohmann::ordered_json& info);

 public:
  // -- end side roads

  // -- Word booking, counts, account data, the finished dictation's record
  //    and live word reports
  static constexpr double PUSH_BEIM_BEENDEN_S = 2.5;
  static constexpr long long RUECKSTAND_PORTION = 2000;
  static constexpr int WOERTER_JE_LAUF = 5;
  static constexpr int DATA_PUSH_MS = 90000;
  // Books delivered words for the expected account and reports the number.
  void _ingest_words(long long woerter, std::optional<std::string> expected_account = std::nullopt,
                     std::optional<std::string> bound_token = std::nullopt);
  struct Buchungswunsch {
    // A late entry: the server counts it toward the total only.
    bool nachtrag = false;
    std::optional<std::string> expected_account{};
    std::optional<std::string> bound_token{};
    // A ledger row sent again; no new row is booked.
    std::optional<std::string> buch_id{};
    // The new row's dictation time is unknown.
    bool diktat_unbekannt = false;
  };
  void _ingest_words(long long woerter, const Buchungswunsch& wunsch);
  // The words of a not fully delivered text that count; 0 in doubt.
  long long _zaehlbare_woerter(const injector::TextInjector& injector, const std::string& text) noexcept;
  // Notes words that do not count, with one of the ledger's reasons.
  void _woerter_ohne(long long woerter, std::string_view grund) noexcept;
  // Hands the due rows of the signed-in account to the booking again and
  // waits at most `warte` seconds for their receipts; the rows handed over.
  int _woerter_nachholen(double warte = 0.0) noexcept;
  // Reports words the ranking is missing as one late entry.
  void _hole_rueckstand_nach(const Json& fehlend);
  // Books the words a chat-window dictation puts into the chat field; raises
  // when they cannot be booked, and the text is then not shown.
  void _ziziru_diktat_zugestellt(long long woerter);
  // Tells the interface to read the figures still in review again; any thread.
  void _zahlen_hinweis_melden() noexcept;
  // The account state, read fresh from the stored one; none without an
  // account object.
  std::optional<Json> _konto_frisch();
  // Raises the report sequence to the ranking's last one.
  void sync_lb_seq(const Json& server_seq);
  // Sends the speech days of the last 90 days, bound to this session.
  void _sync_streak_activity();
  // Uploads history and statistics to the account's storage; waits at most
  // `warte` seconds and returns the seconds waited.
  double _push_account_data(double warte = 0.0);
  void _arm_push_timer();
  // Records a finished text as the newest history entry; `melde_woerter`
  // none reports all words, a number only that many.
  void _record_result(const std::string& text, const std::string& lang, double dauer,
                      std::optional<long long> melde_woerter, bool schon_zugestellt,
                      const diktat::Ergebnisangaben& angaben = {});
  // The text a result signal of a dictation bound to an owner carries.
  std::string _probetext(const std::string& text) const;
  // Reports the final words of the running dictation (a sum); any thread.
  void _melde_lauf_woerter(long long woerter);
  // Reports the estimated words seen so far (a sum); any thread.
  void _melde_lauf_vorschau(long long woerter);
  // Per local day the earliest moment of speech of this dictation; none
  // before the first recording.
  std::optional<std::map<std::string, double>> speech_activity_times() const { return speech_activity_times_.get(); }
  // A new recording or recognition run: speech began at `start`, no day yet.
  void _serie_beginnen(double start);
  // Notes the days with speech of one recognised piece that lies `versatz`
  // seconds into the recording; `sprechstuecke` are its stretches of speech
  // (start, end) in seconds of the piece. Nothing before `_serie_beginnen`.
  void _serie_stuecke(const std::vector<std::pair<double, double>>& sprechstuecke, double versatz = 0.0);
  // Notes, per local day, the earliest moment of speech in one recognised
  // piece that starts `versatz` seconds into the recording.
  void _serie_messen(const std::string& text, const std::optional<speech_guard::Tonprobe>& probe = std::nullopt,
                     const recogniser::Segmente& segmente = std::nullopt, double versatz = 0.0);
  // -- end word booking

  // -- One-shot road, text stages, output owner, judge and notices, route
  // Recognises, post-processes and delivers one dictation.
  void _transcribe_and_insert(diktat::DiktatTon audio, double dauer, const diktat::Laufart& art);
  // The one-shot road: the whole recording in one pass. In capture mode it
  // only hands the text back; `cancelled` ends a capture at its next check.
  std::optional<ki_voice::RecognizedText> _transcribe_single(std::span<const float> audio, double dauer,
                                                              bool capture_only = false,
                                                              const ki_voice::Abbruch* cancelled = nullptr);
  // Puts the partial text recognised so far into the history; the words now
  // in the history.
  long long _teiltext_retten();
  void _aufnahme_besitz_einfrieren();
  // The owner key of the running recording's account, or empty.
  std::string _aufnahme_besitzer() const;
  // The owner key of a dictation's recording; may be empty.
  std::string _rettung_owner(const std::string& diktat_id) const;
  // Binds the controller's output owner to the calling thread, so a newer
  // recording cannot change the owner of the job this thread carries.
  void _ausgabe_snapshot_binden();
  std::optional<diktat::AusgabeKontext> _ausgabe_context_holen() const;
  std::optional<account::Besitz> _ausgabe_besitz_holen() const;
  void _ausgabe_besitz_setzen(std::optional<account::Besitz> besitz);
  // Without `kontext` the calling thread's own binding is checked.
  bool _ausgabe_konto_gueltig(const std::optional<diktat::AusgabeKontext>& kontext = std::nullopt, bool platte = false,
                              bool allow_finished = false);
  // The ownership record on disk, read again briefly while it names nobody
  // although `erwartet` is expected.
  static account::Besitz _besitz_jetzt(const std::string& erwartet);
  void _preview_account_transition(bool active);
  // A short or quiet voice: recognised privately into the history, never typed.
  void _stimmgrenzfall_vorschau(const diktat::DiktatTon& audio, double dauer);
  // True when the pill stays quiet for `code`.
  bool _meldung_still(const std::string& code) const;
  void _verbuche_diktat(double compute_s, long long fenster) noexcept;
  void _verbuche_gesamt(double gesamt_s, const std::string& code);
  // The post-processed text of one recognised piece.
  std::string _pipeline(const std::string& text, bool is_final, const std::string& sprache, bool ist_textanfang,
                        const std::string& vortext, bool ohne_modell = false);
  // Explains a dictation that delivered nothing and sets its code.
  void _melde_leeres_diktat();
  std::map<std::string, long long> _zaehlung() const;
  std::string _zustellmeldung() const;
  std::string _wegwechsel_text() const;
  void _melde_wegwechsel();
  void _eigenes_fenster_erklaeren(const std::string& grund) noexcept;
  void _melde_verlauf_stoerung();
  // The chosen output way, or none when the settings lack the key.
  std::optional<std::string> _ausgabeweg();
  // "on", "off" or "auto".
  std::string _stream_modus();
  bool _fliessend_einfuegen(double dauer);
  // True: piecewise recognition; writes the one route line of the dictation.
  bool _stream_enabled(double dauer, int vorgerechnet = 0);
  // Recognises and post-processes the whole recording without recording or
  // inserting anything; observes `abbruch`; none when it was cancelled.
  std::optional<diktat::Erkannt> _erkennen_nur(diktat::DiktatTon audio, double dauer,
                                               const std::atomic<bool>* abbruch = nullptr);
  // -- end one-shot road

  // -- Live pre-recognition, preview, recording beat, streamed road
  // The live pre-recognition for this recording, or null.
  std::shared_ptr<diktat::Mitlauf> _mitlauf_ruesten();
  // The live run of the running recording: the recording start sets it, the
  // finish takes it over for the dictation run. Any thread.
  std::shared_ptr<diktat::Mitlauf> mitlauf() const { return mitlauf_.load(); }
  void set_mitlauf(std::shared_ptr<diktat::Mitlauf> lauf) { mitlauf_.store(std::move(lauf)); }
  // A piece worker exists.
  bool mitlauf_running() const { return mitlauf_running_.load(); }
  // One beat's decision on the interface thread; starts at most one piece
  // worker and never computes itself. Failures reach the caller.
  void _mitlauf_tick();
  // Switches the live run off for the rest of the recording, with its open
  // rest; the first reason stays. Any thread.
  void _mitlauf_abbrechen(const std::shared_ptr<diktat::Mitlauf>& lauf, const audio::AudioRecorder* rec,
                          const std::string& grund, bool tonstoerung = false);
  // The name of the microphone in use; empty when unknown.
  std::string _mitlauf_mikrofonname() const noexcept;
  static constexpr bool _mitlauf_gewuenscht() { return true; }
  // The stuttering recording's brake: pauses live pre-recognition for this
  // dictation only and counts the event in the settings.
  void _mitlauf_tonsperre(const std::string& grund) noexcept;
  // The one stutter notice of a dictation, after a complete recognition.
  void _melde_tonstoerung(const std::shared_ptr<diktat::Mitlauf>& mitlauf);
  void _melde_mitlauf_langsam() noexcept;
  // Whether the governor may give live pre-recognition back by itself.
  static bool _mitlauf_rueckwege(const config::Config& cfg);
  // Compute seconds per 30-s window; 0.0 when never measured.
  double _mitlauf_t_fenster() const noexcept;
  // The run's non-empty raw piece texts, stripped, in order.
  static std::vector<std::string> _mitlauf_texte(const diktat::Mitlauf* lauf);
  // Saves the live run's texts as a partial text; the words saved.
  long long _mitlauf_notrettung(const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                                const diktat::DiktatTon& audio = nullptr,
                                std::optional<double> sample_spitze = std::nullopt, bool nullaufnahme_geprueft = false);
  // Fills an empty partial store from the live run's texts before a rescue:
  // those of `mitlauf`, else of the run's own live run.
  void _mitlauf_notspeicher(const std::shared_ptr<diktat::Mitlauf>& mitlauf = nullptr);
  void _preview_recording_bind();
  // "diktat.fehler.stille" or "diktat.fehler.stille_anlauf".
  static std::string _kein_ton_hinweis(const audio::AudioRecorder* recorder);
  static std::string _anlauf_text(const audio::AudioRecorder* recorder);
  void _takt_tick();
  // One live preview of the last seconds, on a worker; never loads a model.
  void _preview_tick();
  // Piecewise recognition at speech pauses, typed as it comes (`fliessend`)
  // or in one piece; takes the recognition lock itself; raises on a
  // recognition failure.
  void _transcribe_streaming(diktat::DiktatTon audio, double dauer, const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                             bool fliessend);
  // A live section is being recognised right now.
  bool _mitlauf_running() const;
  // The capture form: the same recognition, nothing typed or recorded, the
  // partial store gets the raw piece texts; the text of the whole
  // dictation, or none when its owner changed. Raises the AI contract's
  // "cancelled" once `cancelled` is requested.
  struct Erfassen {
    std::stop_token cancelled{};
    // Or this flag, set from any thread.
    const ki_voice::Abbruch* abgebrochen = nullptr;
  };
  std::optional<ki_voice::RecognizedText> _transcribe_streaming(diktat::DiktatTon audio, double dauer,
                                                                const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                                                                const Erfassen& erfassen);
  // -- end live road

  // -- Model stage, AI dictation, rescue, progress bar, tones, uninstall
  // Refreshes the rescue list; with a path announces the new rescue.
  void _rettung_melden(std::optional<std::filesystem::path> pfad = std::nullopt);
  // The waiting bar open now, else a bar that does nothing.
  std::shared_ptr<fenster::Balken> _balken_von() const;

  // The model stage's step of the text chain: corrects `text` within the
  // running dictation's pass, posts the stage's hint, reports real passes to
  // the ladder; returns the corrected text or its input.
  std::string _modellstufe(const std::string& text, const Json& cl, const std::string& sprache);
  void _leiter_beobachten(double dauer, const std::string& text, const Json& cl);
  // Before a long dictation: what the correction pass will cost, with the
  // way out (pressing the dictation key again).
  void _warne_vor_nachbesserung(double duration);
  // Cancels the running dictation's correction pass for good; true only when
  // a call to the model had already begun.
  bool abbrich_nachbesserung();
  // Puts into the history what a crash during a correction pass left in the
  // emergency store; the store keeps every text the history did not take.
  void _notfall_retten();
  // The AI full-text dictation of one recording.
  void _ki_diktat_volltext(diktat::DiktatTon audio, double dauer, const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                           bool streaming, const diktat::KiDiktatPlan& plan);

  // A rescued recording recognised again into the history, typed nowhere,
  // so it is safe also after part of its text arrived; deleted once the
  // history holds the text. True when the worker started.
  bool _rettung_in_verlauf(const std::string& pfad);
  // A rescued recording through the whole dictation road again (empty: the
  // newest); one that may have been typed in part goes to the preview.
  bool _rettung_erneut(const std::string& pfad = {});
  // The rescue preview: recognised for review in the main window only.
  void _rettung_vorschau_aus_tray(const std::string& pfad);
  bool _rettung_vorschau_fenster(const std::string& pfad, const std::string& owner_key, long long epoch);
  // Stops a preview nobody waits for any more.
  void _rettung_vorschau_abgleich();
  void _rettung_vorschau_abbruch(bool active);
  void _on_rettung_vorschau_fehler(const QString& message, const QString& account_id, long long generation);
 Q_SIGNALS:
  void sig_rettung_vorschau_fehler(const QString& message, const QString& account_id, long long generation);

 public:
  // The AI dictation's checks against its frozen plan, false on any error:
  // no account transition interferes; account and recording owner still
  // match; and also the active choice, the model release and, with `fokus`,
  // the target window in front.
  bool _ki_diktat_uebergang_gueltig(const diktat::KiDiktatPlan& plan) const noexcept;
  bool _ki_diktat_konto_gueltig(const diktat::KiDiktatPlan& plan) const noexcept;
  bool _ki_diktat_ziel_gueltig(const diktat::KiDiktatPlan& plan, bool fokus = true) const noexcept;
  struct KiFehlerArt {
    std::string suggestion{};
    bool still = false;
  };
  // Ends an AI dictation with `code` and `message`; the recognised text goes
  // into the history for review, only for the plan's own account.
  void _ki_diktat_fehler(const std::string& original, const std::string& lang, double dauer,
                         const diktat::DiktatTon& audio, const std::string& code, const std::string& message,
                         const diktat::KiDiktatPlan& plan, const KiFehlerArt& art);
  // The user asked for the recognised text: ends the wait for the correction
  // now awaited; nothing while none is. Any thread.
  void _ki_original_anfordern() noexcept;
  // The frozen AI plan of the recording in work; the recording start sets it.
  void ki_diktat_plan_setzen(std::optional<diktat::KiDiktatPlan> plan) { ki_diktat_plan_.set(std::move(plan)); }
  // The AI correction threads; a correction given up on still ends here.
  diktat_journal::Faeden& ki_faeden() { return ki_faeden_; }
  // -- end rescue and rest

  // -- Engines: performance level, hardware change, model provisioning,
  //    preload, healing and processor fallback, set-up check
  // Loads the current engine in the background and returns at once: "loading"
  // now, "idle" once that load ended, whatever happened in between. A failure
  // no recovery absorbs becomes one coded message (banner, tray, log).
  void _preload_model();
  // Asks the main window to fetch the second recogniser alongside.
  void _brimo_mitladen();
  // Fetches and wires into the unloaded engine every file the configured
  // engine needs; on a preload worker. A cancelled fetch ends quietly; a
  // failed one raises DownloadError.
  void _provision_engine_model();
  void _provision_qwen();
  // Before a model fetch: which model is missing and where it comes from,
  // in the log and the banner and kept for the fetch's failure message.
  void modell_bedarf_nennen(const std::string& name, const std::string& datei, const std::string& url);
  // The message of the last failed preload; empty while the model is usable.
  std::string modell_fehler() const;
  // Undoes the settings an earlier automatic switch to the processor left.
  void _engine_heilen() noexcept;
  // Once per run: provisions the GPU engine again after a missing program
  // (E-100) or a cut download (E-103) and loads it; true when it loaded.
  bool _engine_selbstheilung(std::exception_ptr fehler) noexcept;
  enum class Rueckfall { nein, ja, gemeldet };
  // Once per run: the Vulkan build cannot run here, so the processor build
  // takes over and loads; `gemeldet` when its runtime download failed and
  // that was reported here.
  Rueckfall _vulkan_rueckfall(std::exception_ptr fehler);
  // Variant "cpu" with the reason recorded, the processor runtime fetched
  // when needed, and a new unloaded engine in place. Failures pass on.
  void _auf_prozessor(const ladepruefung::VulkanUntauglich& fehler);
  // Whether this PC's set-up is still pending for the current account.
  bool _einrichtung_offen() const noexcept;
  // After an account change: opens the set-up for a signed-in account that
  // has not done it on this PC.
  void _einrichtung_nach_anmeldung();
  void _konto_daten_binden();
  // Returns a user still setting up from large-v3 to the previous model, as
  // a plain settings change; true when it did.
  bool _rueckkehr_in_der_einrichtung();
  // After every dictation, on its worker: the operating values win over a
  // set-up measurement they disagree with, and a level decision goes to the
  // interface thread. Never raises, logs nothing of its own failures.
  static constexpr int _KREUZPROBE_AB = 3;
  static constexpr int _BANKWERT_AB = 20;
  void _maybe_adapt() noexcept;
  void _kreuzprobe(const nlohmann::ordered_json& schnappschuss) noexcept;
  // Applied at once or offered as a banner, by the adaptation mode.
  void _on_perf_decision(const QString& direction, const nlohmann::ordered_json& patch, const QString& reason);
  // Writes a performance patch, stamps the cooldown, closes the banner and
  // applies the settings again.
  void _apply_perf_patch(const nlohmann::ordered_json& patch);
  std::shared_ptr<telemetry::PerfTracker> perf() const { return perf_.load(); }
  // Waits up to `frist_s` for the running preloads (tests).
  bool preloads_abwarten(double frist_s) { return engine_faeden_.faeden.abwarten(frist_s); }
 Q_SIGNALS:
  void sig_brimo_mitladen();
  void sig_perf(const QString& direction, const nlohmann::ordered_json& patch, const QString& reason);

 public:
  // The Parakeet engine's two packages, on the preload worker before the
  // load: a language it cannot recognise or a download never agreed to is a
  // ParakeetAbsage, a failed fetch a DownloadError; a cancel ends quietly.
  void _provision_parakeet();
  // A save that switches the Parakeet engine on records the engine it came
  // from and starts its failure bookkeeping afresh, in the settings and in
  // `data`.
  void _parakeet_notiz(Json& data);
  // After a Parakeet engine loaded: an outage is over.
  void _parakeet_erfolg();
  // The Parakeet engine failed with `exc`: once the previous engine has
  // loaded, it becomes the engine and the settings name it, with one
  // message per failure. False (nothing changed) when the backend is not
  // "parakeet" or the previous engine fails too.
  bool _parakeet_rueckfall(std::exception_ptr exc);
  // -- end engines

  // -- Recogniser upgrade hooks, preparation, hand-over and clean-up
  // True while a dictation runs, starts or ends, a shortcut is captured,
  // live pre-recognition runs or the recogniser is switched. Flags only; any
  // thread.
  bool _asr_busy() const;
  // The exclusive switch to the current settings with `patch` laid over:
  // the old engine stops, the new one is loaded and proven by a probe, and
  // the settings are committed and read back; any failure puts the previous
  // settings and engine back and passes on. Raises
  // asr_upgrade::ActivationBusy while a dictation is in the way. Worker
  // threads only.
  void _asr_activate(const Json& patch);
  // Fetches and verifies every file the target settings need while the
  // running engine keeps serving. Worker threads only.
  void _asr_prepare(const Json& ziel, const downloader::Progress& progress);
  // Verifies the target's files already on disk, downloading nothing; the
  // runtime variant of the own GPU engine, or none.
  std::optional<std::string> _asr_inspect(const Json& ziel, const downloader::Progress& progress);
  // Removes the files the last switch replaced and records the outcome in
  // the settings; the legacy clean-up's result.
  Json _asr_cleanup();
  // The clean-up again, only when nothing else needs the engine; logs what
  // goes wrong.
  void _asr_cleanup_retry() noexcept;
  // The recogniser upgrade of this process.
  asr_upgrade::UpgradeService& pelko_upgrade() { return *pelko_upgrade_; }
  // -- end recogniser upgrade

  // -- Settings application, window show and pause, quit sequence
  static constexpr int ASR_AUFSCHUB_MS = 150;
  static constexpr auto TAUSCH_TAKT = std::chrono::milliseconds(100);
  // Brings every collaborator in line with saved settings at once; a changed
  // engine identity exchanges the engine on a worker once the controller is
  // idle, and a new injector waits for the end of a running delivery.
  // Interface thread; a failure is logged, never raised.
  void _apply_settings(const Json& data);
  // One try of the exchange, on the exchange worker: true when `new_engine`
  // is now the engine, false while the controller is busy, none when the
  // request is outdated or another transition runs (then `new_engine` is
  // already stopped).
  std::optional<bool> _asr_swap_ready(const std::shared_ptr<recogniser::Recogniser>& new_engine, const Json& cfg,
                                      long long gen);
  // The first-run set-up window is visible; false on any error.
  bool _einrichtungsfenster_offen() const noexcept;
  void _on_dict_reloaded(const Json& data);
  void _on_dict_saved(const Json& data);
  long long engine_gen() const { return engine_gen_.load(); }
  bool asr_transition() const { return asr_transition_.load(); }
  // The injector waiting for the end of the running delivery; null when none.
  std::shared_ptr<injector::TextInjector> pending_injector() const;
  // Ends a recognition and delivery run's busy phase; a waiting injector
  // becomes current under the same lock the settings application decides
  // under, so a save that lands as the run ends is never parked.
  void _busy_beenden() noexcept;

  // The user is still before the main window: sign-in, legal notice or the
  // first set-up are open. Never raises.
  bool _willkommen_offen() const noexcept;
  // Closing the welcome window goes to the tray, or ends the program when
  // there is no visible tray icon to come back through.
  void _welcome_schliessen();
  // The tray's pause; pausing during a recording discards it.
  void _on_pause(bool paused);
  bool nutzer_pause() const { return nutzer_pause_.load(); }

  static constexpr double AUFNAHME_SICHERUNG_FRIST_S = 1.0;
  // The one orderly end of the program, at most once per process.
  void _quit();
  // For a quit from a click inside a window: the next pass of the event loop.
  void _quit_spaeter();
  bool beenden_laeuft() const { return beenden_laeuft_; }
  // The phone-notes service of this run; none while phone notes are off.
  std::shared_ptr<handy::anbindung::Dienst> handy() const { return handy_; }
  void set_handy(std::shared_ptr<handy::anbindung::Dienst> dienst) { handy_ = std::move(dienst); }
  // -- end settings and quit

  // -- Update policy and checks: the signed update policy on this device,
  //    the user's reactions on the update display, the feed checks
  // Evaluates the verified notice payload (null: none) at `jetzt` (none:
  // now); the updater, the update display and the reports follow the new
  // state. Worker threads only; never raises.
  Json _richtlinie_auswerten(const Json& pay = nullptr, std::optional<double> jetzt = std::nullopt) noexcept;
  // Once per start, before the updater exists.
  void _repariere_uebersprungene_version() noexcept;
  // The one gateway for update reports; any thread, never raises.
  void _update_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code = "",
                       const std::string& richtlinie = "", bool einmalig = false) const noexcept;
  // The user left the mandatory-update display for `version`.
  void _on_critical_released(const QString& version);
  // The display showed the pre-warning of `tage` days (text accepted).
  void _richtlinie_vorwarnung_gesehen(const Json& tage) noexcept;
  // The user postponed the update; every failure reaches the caller.
  void _richtlinie_spaeter();
  // One check of the update feed; nothing in a live run.
  void _update_pruefen();
  // -- end update policy and checks
  // -- Telemetry: the dictation's performance bookings and the live
  //    computing state told to the interface
  // The tracker a dictation books into: the one pinned at its recording
  // start, else the controller's.
  std::shared_ptr<telemetry::PerfTracker> _messbuch() const;
  // Tells an open settings page the state of live pre-recognition after the
  // program itself changed it; never raises, also without a window.
  void _mitlauf_stand_melden() noexcept;
  // At every recording start: the controller's tracker bound to the
  // settings in force and pinned for this dictation's bookings.
  void _messkontext_binden();
  std::shared_ptr<telemetry::PerfTracker> aufnahme_perf() const { return aufnahme_perf_.load(); }
  // A settings change that names another measurement file gets a tracker of
  // its own; a running dictation keeps its pinned one.
  void _perf_datei_abgleichen(const config::Quelle& data);
  // A recognition that failed before anything was delivered: counted apart,
  // never as slowness.
  void _verbuche_fehlschlag() noexcept;
  // -- end telemetry
  // -- App update job
  // The install step of an update only at a moment without dictation or
  // recogniser switch: under the recogniser guard, which the recording
  // start takes too. False, without running `action`, while busy.
  bool _asr_begin_update(const std::function<void()>& action);
  // After the restart: waits out a running dictation, then loads the engine
  // and retries the clean-up of replaced files; ends at once once
  // `cancelled` answers true. Raises what the engine load raises.
  void _asr_update_ready(const app_update::AppUpdate::Abbruchwarten& cancelled);
  // Every record of the upgrade service: to the window's upgrade view and
  // to the update job. Any thread.
  void _model_update_changed(const asr_upgrade::Status& info);
  // The app update job of this process; none before construction made it.
  app_update::AppUpdate* app_update() const { return app_update_.get(); }
  // The job is installing the package or restarting: no dictation starts.
  bool _update_uebergabe_laeuft() const;
  // The job's end action: the orderly quit, queued to the interface thread.
  // Any thread.
  void _update_beenden_anfordern();
  // -- end app update job

  // -- Account state: the ranking token, the usage booking, the account
  //    settings sync
  // The main bridge's sync of the account's settings; errors are dropped.
  void _sync_account_settings();
  // -- end account state

  // -- Ducking
  // Builds the ducking controller from the settings; without one the
  // program runs on and nothing is ducked.
  void _ton_einrichten() noexcept;
  // Saved settings reach the ducking at once; a running dictation keeps the
  // mode of its start.
  void _ton_konfigurieren(const Json& data) noexcept;
  // The quit sequence's step: the sound back, the journal gone, the audio
  // thread ended, within its bound.
  void _ton_beenden() noexcept;
  // -- end ducking

  // -- Update reports: the outcome of the last install attempt at start, and
  //    the sending of update reports to the maker's service
  // At start, before the first-start rules clear the update note: the
  // outcome of the last install attempt, reported. Never raises.
  void _update_versuch_melden() noexcept;
  // Waits until every report started so far has been answered or given up.
  void berichte_abwarten() { berichte_.abwarten(); }
  // -- end update reports

  // -- Optimise now: the re-benchmark after a change of computer through the
  //    main window's re-optimise action
  // Any failure is ignored; without a window nothing happens.
  void _reoptimize_after_hw_change() noexcept;
  // -- end optimise now

  // -- Full-window update picture
  // The photograph of the main window that the native update display shows
  // in the program's place, and its request; none when it could not be made.
  update_grossbild::Grossbild* update_grossbild() const { return update_grossbild_; }
  const update_grossbild::Anfrage& bild_anfrage() const { return bild_anfrage_; }
  // -- end full-window update picture

  // -- Dictation errors and hints, update moments and notices, ducking
  //    hooks and warm-up, update picture hand-back
  // The pill's side of a dictation's end, on the interface thread. Like
  // the pill's states they keep quiet before the interface is ready, except
  // during the onboarding's trial dictation.
  void _on_diktat_hinweis(const QString& text);
  void _on_diktat_hinweis_lang(const QString& text, double sekunden);
  // The last failed dictation's rescued recording, or the newest one,
  // through the whole dictation road once more.
  void _diktat_wiederholen();
  void _on_result(const QString& text);
  // The AI step runs without the pill's button for the uncorrected text: an
  // offer only ends a correction wait that may still stand.
  void _on_ki_original_offer(bool active);
  void _on_ki_original_request();
  // Any other finished error sentence: a tray balloon and a log line.
  void _on_error(const QString& msg);

  // A fetched update is applied only at quit or in a quiet moment that this
  // minute tick looks for; the tick never shows anything.
  static constexpr int RUHE_TAKT_MS = 60000;
  void _update_ruhe_tick() noexcept;
  // Fetches a held-back update once nothing speaks against it.
  void _update_nachladen();
  // The first reason against fetching, applying, or applying now; the
  // empty text when nothing speaks against it. The first two answer the
  // empty text when the question cannot be answered.
  std::string _update_laden_grund() noexcept;
  std::string _update_einspiel_grund() noexcept;
  std::string _update_ruhe_grund();
  // A restart now would destroy what the user is doing.
  bool _diktat_aktiv() const;
  // In doubt the window counts as visible, so the update waits.
  bool _app_sichtbar() const noexcept;
  void _spiele_update_still_ein();
  // The note that makes the next start a quiet one.
  void _merke_stillen_neustart(bool an) noexcept;
  // The update policy's evaluation; none handed in means no policy.
  void set_richtlinie(std::shared_ptr<richtlinie_auswertung::Auswertung> auswertung);
  Json _richtlinie_lage_fuer(const std::string& version) const;
  std::string _update_mode() const noexcept;
  bool _update_still_erlaubt() const noexcept;

  // The outcome of an update check, into the settings and the window; on
  // the check's worker. Never raises.
  void _merke_update_lage(const std::string& lage, const std::string& grund) noexcept;
  // Decides what an offered version means for this user and shows it.
  void _on_update_available(const QString& version);
  // Mirrors a running update onto the taskbar button, with one restart
  // balloon per update run.
  void _on_update_anzeige();
  // The main window's native handle; 0 while there is none.
  std::uintptr_t _fenster_griff() const;
  void _melde_neustart() noexcept;
  // Test seam: the taskbar progress.
  void set_taskleiste(std::shared_ptr<taskleiste::Taskleiste> leiste) { taskleiste_ = std::move(leiste); }
  bool taskleiste_aktiv() const { return taskleiste_aktiv_; }

  // The ducking controller's hooks: a dictation never fails because of
  // ducking. Any thread; never raise.
  void _ton_ab() noexcept;
  void _ton_zurueck(bool sofort = false) noexcept;
  // Test seam: the ducking controller; none means no ducking.
  void set_ton(std::shared_ptr<tonsteuerung::Tonsteuerung> ton) { ton_.store(std::move(ton)); }
 Q_SIGNALS:
  void sig_diktat_hinweis(const QString& text);
  void sig_diktat_hinweis_lang(const QString& text, double sekunden);
  void sig_ki_original_offer(bool active);

 public:
  // -- end updates and notices

 Q_SIGNALS:
  void sig_state(const QString& state);
  void sig_pill_phase(const QString& state);
  void sig_preview(const QString& text);
  void sig_untertitel_teil(const QString& text);
  void sig_untertitel_verbessern(const QString& text);
  void sig_fortschritt(int fertig, int gesamt);
  void sig_balkentext(const QString& text);
  // Runs the callable on the interface thread, from any thread.
  void sig_gui(const std::function<void()>& arbeit);
  void sig_banner(const QString& msg);
  void sig_absturz_bericht(const nlohmann::ordered_json& ergebnis);
  void sig_error(const QString& text);
  void sig_update(const QString& version);
  void sig_schedule_push();
  void sig_lauf_woerter(int woerter, double sekunden);
  void sig_lauf_vorschau(int woerter, double sekunden);
  void sig_result(const QString& text);

 private:
  // Construction's steps, in their order.
  void vorlauf_und_verlauf();
  void maschine_und_erkenner();
  void ausgabe();
  void pille_und_fenster();
  void oberflaeche_und_takte();
  void kuerzel_und_verdrahtung();
  void zuhoeren_anschliessen();
  void laufmarke_und_abschluss();

  void veroeffentlichen();
  // Runs a step that may fail without ending construction; with a tag its
  // error goes to the log under that tag.
  void geschuetzt(const char* tag, const std::function<void()>& schritt);
  // The autostart entry brought in line with `cfg`'s setting; the record's
  // line, or the error, logged under `marke`. True when the entry could not
  // be written.
  bool _autostart_abgleichen(const char* marke, const config::Quelle& cfg);
  zeitgeber::Takt& neuer_takt(const std::string& name, int ms, bool wiederholend, std::function<void()> bei_ablauf);
  // A thread of construction, joined when the controller goes; `name` has at
  // most 15 characters, what Linux keeps.
  void faden(const char* name, std::function<void()> arbeit);

  std::unique_ptr<fenster::Hauptfenster> create_window();
  void on_state(const std::string& state);
  void done_timeout(int seq);
  void on_onb_test_active(bool aktiv);
  void on_vorschau(const std::string& text);
  void on_banner(const std::string& msg);
  static std::string meldungen_leise();
  void bruecke_verbinden();
  // The state display's rule: no load or switch under way, no model error.
  bool engine_bereit(const std::string& state) const;
  void absturz_auswerten(const Json& vorbereitung);
  void absturz_anzeigen(const Json& ergebnis);
  void absturz_hinweis_zeigen(const Json& ergebnis, const std::string& modul, const std::string& code);
  void absturzdialog_zeigen(const Json& ergebnis);
  void lebenszeichen();
  void laufmarke_beenden();
  void on_extern(const std::string& wort);
  void tastendruck_waehrend_verarbeitung();
  bool ki_original_bei_taste();
  void set_ptt_active_hint(bool an) noexcept;
  bool einrichtung_vorn() const noexcept;
  void aufnahme_einrichtung_hinweis();
  bool bereit() const { return ui_ready_ || onb_test_pill_; }
  void verdrahten();

  QApplication& app_;
  Bausteine bausteine_;
  std::unique_ptr<zeitgeber::Zeitgeber> zeitgeber_;
  std::unique_ptr<config::Config> config_;
  std::unique_ptr<history::History> history_;
  std::vector<diktat_journal::OffenesDiktat> diktat_offen_vorher_;
  dictionary::Record dict_data_;  // written on the interface thread under dict_lock_
  mutable std::mutex dict_lock_;
  std::string dict_account_key_;
  // An immutable snapshot: workers read it while a fresh read replaces it.
  std::atomic<std::shared_ptr<const Json>> account_;
  long long lb_seq_ = 0;
  mutable std::mutex seq_lock_;
  bool hw_changed_ = false;
  std::atomic<std::shared_ptr<recogniser::Recogniser>> engine_;
  // Written by the engine workers under the recognition lock.
  diktat::Gesperrt<std::string> engine_id_;
  std::atomic<std::shared_ptr<injector::TextInjector>> injector_;
  // Set and taken by the recording lifecycle; none between dictations.
  std::atomic<std::shared_ptr<audio::AudioRecorder>> recorder_;
  Diktatlage lage_;
  // Read by the engine exchange's worker.
  std::atomic<bool> capture_{false};
  std::string discord_quelle_;
  std::atomic<bool> asr_transition_{false};
  std::atomic<int> diktat_neuversuche_{0};
  diktat::VorrangSperre infer_lock_;
  // Written by workers: the sentence of the last failure to load the speech
  // model (empty while the model is usable), and the length of the audio
  // whose recognition runs now.
  mutable std::mutex arbeit_lock_;
  std::string modell_fehler_;
  // Which model the running fetch brings and from where, for its failure.
  diktat::Gesperrt<std::string> modell_bedarf_;
  std::optional<double> auslastung_ton_s_;
  std::optional<std::string> diktat_code_;
  bool banner_dauerhaft_ = false;
  std::string banner_quelle_;
  int state_seq_ = 0;
  bool ui_ready_ = false;
  // Balloon and dialog of a crash notice that came before the interface was
  // ready: record, module, code.
  std::optional<std::tuple<Json, std::string, std::string>> absturz_wartet_;
  bool start_hinweise_offen_ = false;
  // The crash dialog's record while the start's notices are still to come.
  std::optional<Json> absturzdialog_wartet_;
  std::string last_pill_state_ = "idle";
  bool onb_test_pill_ = false;
  std::unique_ptr<ui::pill::Pill> pill_;
  std::unique_ptr<fenster::Hauptfenster> window_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<ui::untertitel::Untertitel> untertitel_;
  std::unique_ptr<hotkeys::GlobalHotkeys> hotkeys_;
  std::vector<std::pair<std::string, std::unique_ptr<zeitgeber::Takt>>> takte_;
  int gezeigt_ = 0;
  // ---- The dictation road's state, one block per concern (see above).
  // -- Recording start
  std::atomic<double> record_start_{0.0};
  diktat::Gesperrt<std::optional<platform::Hwnd>> ziel_hwnd_;
  diktat::Gesperrt<std::string> ziel_programm_;
  diktat::Gesperrt<std::optional<diktat::KiDiktatPlan>> ki_diktat_plan_;
  // Re-entrant: shared with the engine switch, which marks asr_transition_
  // under it while the start marks asr_starting_.
  std::recursive_mutex asr_guard_;
  std::atomic<bool> asr_starting_{false};
  std::atomic<double> record_start_mono_{0.0};
  // Interface thread only.
  std::unique_ptr<raumpegel::RaumPegel> mikro_raumpegel_;
  std::string mikro_nachfuehr_name_;
  std::unique_ptr<systemgrenzen::Einmalig> grenzen_merker_;
  bool nachbestellung_laeuft_ = false;
  // -- end recording start
  // -- Recording finish
  std::atomic<bool> stimmgrenzfall_{false};
  diktat::Gesperrt<std::optional<Json>> tor_urteil_;
  std::atomic<bool> diktat_waechter_an_{true};
  // The dictation workers; a finished one is joined at the next start, the
  // rest when the controller goes (first thing, before what they use).
  class Diktatfaeden;
  std::shared_ptr<Diktatfaeden> diktat_faeden_;
  struct Abschluss;
  void stille_abschliessen(const std::shared_ptr<Abschluss>& a) noexcept;
  void erst_warten_dann_diktat(const std::shared_ptr<Abschluss>& a);
  void ton_verloren_abschluss(const std::shared_ptr<Abschluss>& a, std::exception_ptr fehler);
  std::shared_ptr<Diktatfaeden> diktat_faeden();
  void waechter_armen(const Abschluss& a, std::function<bool()> lebt);
  bool stille_tor_pruefen(Abschluss& a);
  void aufnahme_guete(const Abschluss& a) noexcept;
  void kurz_archiv_tauschen(Abschluss& a);
  void journal_eroeffnen(Abschluss& a);
  bool ton_nach_archivfehler(Abschluss& a, std::exception_ptr fehler) noexcept;
  void archiv_rest_aufgeben(const Abschluss& a);
  bool ist_aktuelle_aufnahme(const std::shared_ptr<audio::AudioRecorder>& rec) const;
  void diktat_hinweis_zeigen(const std::string& text, std::optional<double> sekunden);
  // -- end recording finish
  // -- Dictation run
  std::atomic<std::shared_ptr<diktat::Diktatlauf>> diktatlauf_;
  // The emergency exit's replacements of the current dictation's run:
  // (replaced run or none, its replacement), oldest first.
  using Ersatzpaar = std::pair<std::shared_ptr<diktat::Diktatlauf>, std::shared_ptr<diktat::Diktatlauf>>;
  diktat::Gesperrt<std::vector<Ersatzpaar>> notweg_ersatz_;
  // The audio of the dictation being processed.
  diktat::Gesperrt<diktat::DiktatTon> aktives_audio_;
  diktat::Gesperrt<std::optional<std::string>> letzte_rettung_;
  // The rescued recording of a dictation refused at the legal gate, waiting
  // for its repeat.
  diktat::Gesperrt<std::optional<std::string>> zugang_rettung_;
  void _zugang_oeffnen(const std::string& fehlt);
  std::atomic<int> tipper_folge_{0};
  // The current run; a new one with a fresh flight recorder when none.
  std::shared_ptr<diktat::Diktatlauf> lauf_oder_neu();
  void notweg_melden(const std::string& meldung) noexcept;
  // -- end dictation run
  // -- Side roads
  // The side roads' connections, made by construction.
  void nebenwege_verbinden();
  std::function<double()> wanduhr_ = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  std::atomic<double> last_activity_{wanduhr_()};
  std::atomic<bool> richtlinie_sperrt_{false};
  std::atomic<bool> update_critical_pending_{false};
  // Read by the notice check's worker.
  std::atomic<std::shared_ptr<update::Aktualisierer>> updater_;
  // What the updater's workers reach this object through, never `this`
  // itself: a check may answer after the controller is gone. The destructor
  // cuts it first and waits for a callback that is running.
  const std::shared_ptr<quorvel::Bote<Controller>> update_bote_ = std::make_shared<quorvel::Bote<Controller>>(this);
  // The lock window is open; a second block opens none.
  bool sperrfenster_offen_ = false;
  // Voice-chat mute; only the interface thread writes these, workers read
  // the atomic shutdown flag and lage_'s cancel flag.
  std::shared_ptr<discord_pushmute::PushMuteGuard> discord_schutz_;
  bool discord_config_enabled_ = false;
  bool discord_armed_ = false;
  std::atomic<bool> discord_shutdown_{false};
  long long discord_generation_ = 0;
  bool discord_check_laeuft_ = false;
  bool discord_release_failed_ = false;
  int discord_freigabe_versuche_ = 0;
  bool discord_ohne_schutz_ = false;
  std::set<std::string> discord_hinweise_;
  long long discord_gemeldet_gen_ = -1;
  zeitgeber::Takt* discord_pruef_timer_ = nullptr;
  // The release retries, fast and after DISCORD_FREIGABE_SCHNELL slow.
  zeitgeber::Takt* discord_freigabe_timer_ = nullptr;
  zeitgeber::Takt* discord_freigabe_langsam_ = nullptr;
  void discord_freigabe_stoppen();
  void discord_aufnahme_aufraeumen() noexcept;
  // `erneuern` only on the protection worker: an old proof is migrated and
  // a missing one renewed briefly.
  void discord_vor_eingabe(bool erneuern = false) const;
  // The settings page's Discord set-up is open or at work; refreshed on the
  // interface thread, read from any.
  mutable std::atomic<bool> discord_setup_busy_{false};
  // The brief silent renewal of a missing proof, made on the interface
  // thread before the first protection worker; its thread is joined at quit.
  std::shared_ptr<discord_recording::Erneuerung> discord_erneuerung_;
  std::unique_ptr<fenster::SoundPlayer> sound_;
  bool beep() const;
  // Last among the side roads: its threads are joined before what they use.
  diktat_journal::Faeden nebenfaeden_;
  // -- end side roads
  // -- Word booking
  void woerter_verbinden();
  void on_lauf_woerter(int woerter, double ab);
  void on_lauf_vorschau(int woerter, double ab);
  diktat::Gesperrt<std::optional<std::map<std::string, double>>> speech_activity_times_;
  diktat::Gesperrt<std::optional<double>> speech_activity_start_;
  // Signatures of the activity sync the server accepted and of the one
  // running now; monotonic seconds of the last start.
  diktat::Gesperrt<std::optional<Json>> streak_sync_done_;
  diktat::Gesperrt<std::optional<Json>> streak_sync_pending_;
  std::atomic<double> streak_sync_last_{-60.0};
  // Word reports, catch-ups, pushes and activity syncs; joined before the
  // controller's parts go.
  Auftraege auftraege_;
  // -- end word booking
  // -- One-shot road
  diktat::Gesperrt<std::string> aufnahme_owner_key_;
  diktat::Gesperrt<std::optional<account::Besitz>> aufnahme_besitz_;
  diktat::Gesperrt<std::optional<std::string>> aufnahme_rettung_owner_key_;
  std::atomic<long long> aufnahme_account_generation_{-1};
  // What the output-account check compares against, and its record.
  diktat::Gesperrt<std::optional<diktat::AusgabeKontext>> ausgabe_account_context_;
  diktat::Gesperrt<std::optional<account::Besitz>> ausgabe_besitz_;
  // Set: the private preview of this recording must not run, or must stop.
  diktat::Gesperrt<std::shared_ptr<ki_voice::Abbruch>> preview_capture_cancelled_;
  std::atomic<bool> eigenes_fenster_erklaert_{false};
  // Tells this controller's thread bindings from those of an earlier one
  // that lived at the same address.
  const std::uint64_t bindungs_kennung_ = neue_bindungs_kennung();
  static std::uint64_t neue_bindungs_kennung();
  diktat::Gesperrt<std::string> verlauf_gemeldet_;
  diktat::Gesperrt<std::optional<Json>> ausgabeweg_gemeldet_;
  // Runs the run's failure path: rescue, message and code.
  void einmal_fehlschlag(const std::shared_ptr<diktat::Diktatlauf>& lauf, std::exception_ptr fehler,
                         const diktat::DiktatTon& audio, double dauer, const diktat::Laufart& art);
  void einmal_aufraeumen(const std::shared_ptr<diktat::Diktatlauf>& lauf);
  // The dictation run this thread bound, else the controller's current one.
  std::shared_ptr<diktat::Diktatlauf> eigener_lauf() const;
  // Whether `lauf` still owns the shared dictation state: its flight recorder
  // is the controller's current one.
  bool ist_aktuell(const std::shared_ptr<diktat::Diktatlauf>& lauf) const;
  // -- end one-shot road
  // -- Live road
  struct Stromlauf;
  // Hands one portion to the output; false: offer it nothing more.
  bool _stream_append_capped(Stromlauf& s, const std::string& out);
  // A portion into the partial store first, then into the running count.
  void strom_ablegen(Stromlauf& s, const std::string& text);
  // Closes the output and books what really arrived; runs on every way out
  // of the piece loop.
  void _strom_abschluss(Stromlauf& s);
  diktat::VorrangSperre::Halter erkennungssperre(const Stromlauf& s);
  std::optional<ki_voice::RecognizedText> strom_erkennen(diktat::DiktatTon audio, double dauer,
                                                         const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                                                         bool fliessend, const std::optional<Erfassen>& erfassen);
  void _mitlauf_rechnen(std::shared_ptr<diktat::Mitlauf> lauf, std::shared_ptr<audio::AudioRecorder> rec);
  std::optional<std::string> mitlauf_prompt(const std::string& sprache) const;
  std::atomic<std::shared_ptr<diktat::Mitlauf>> mitlauf_;
  std::atomic<bool> mitlauf_running_{false};
  std::atomic<bool> preview_running_{false};
  std::atomic<bool> mitlauf_abgeschaltet_{false};
  // The refusal last logged at a set-up; none after a set-up that ran.
  std::optional<std::string> mitlauf_letzter_grund_{""};
  // The piece worker and the preview worker, at most one of each; joined
  // before a new one starts and when the controller goes.
  std::jthread mitlauf_faden_;
  std::jthread vorschau_faden_;
  // -- end live road
  // -- Rescue and rest
  friend class fenster::Wartebalken;
  // The waiting bar open now; null outside its scope.
  std::atomic<std::shared_ptr<fenster::Balken>> balken_;
  // The ladder's observer, made at its first report and kept for good.
  std::mutex leiter_lock_;
  std::shared_ptr<nachbearbeitung_modell::Beobachter> leiter_beo_;
  std::mutex notfall_lock_;
  // The account a rescue recognition was started for, frozen at its start.
  struct RettungsKonto {
    std::string owner_key;
    std::string account_id;
    long long generation = 0;
  };
  // The rescue signals of the bridge, the tray and the controller itself.
  void rettung_verbinden(fenster::Hauptbruecke& b);
  // The rescue connections that need no bridge: the preview's failure and
  // the tray's rescue menu.
  void rettung_ohne_bruecke_verbinden();
  // The main window's bridge, or null.
  fenster::Hauptbruecke* bruecke() const;
  bool rettung_beschaeftigt() const;
  bool rettung_konto_aktuell(const RettungsKonto& konto) const noexcept;
  // A fresh run state for a rescue recognition, bound to its account.
  // `sprechbeginn`: the entry's speech start, 0.0 when it has none.
  std::shared_ptr<diktat::Diktatlauf> rettungslauf_einrichten(const RettungsKonto& konto, double sprechbeginn);
  void rettung_in_verlauf_erkennen(const std::string& pfad, const RettungsKonto& konto);
  // One preview's shared state; null while none runs.
  struct Vorschau;
  diktat::Gesperrt<std::shared_ptr<Vorschau>> vorschau_;
  void vorschau_erkennen(const std::shared_ptr<Vorschau>& vorschau);
  void vorschau_frist(const std::shared_ptr<Vorschau>& vorschau);
  // The rescue workers and the preview's deadline, joined at quit.
  std::jthread rettung_faden_;
  std::jthread rettung_vorschau_faden_;
  std::jthread vorschau_frist_faden_;
  // The cancel event of the correction now awaited; none at all other times.
  diktat::Gesperrt<std::optional<std::stop_source>> ki_original_request_;
  // Last in this block: joined before what the corrections use goes.
  diktat_journal::Faeden ki_faeden_;
  // -- end rescue and rest
  // -- Engines
  // The preload workers; at destruction every fetch they run is told to stop
  // at its next report, then they are joined.
  struct Enginefaeden {
    std::atomic<bool> ende{false};
    diktat_journal::Faeden faeden;
    ~Enginefaeden() { ende.store(true); }
  };
  void preload_arbeit();
  void modell_fehler_setzen(const std::string& meldung);
  void engine_melden(const std::string& meldung);
  // Installs `neu` with the identity of the live settings; the old engine is
  // stopped after the lock is released, its errors ignored.
  void engine_tauschen(std::shared_ptr<recogniser::Recogniser> neu);
  void lade_unter_vorrang();
  bool lebt() const noexcept { return !engine_faeden_.ende.load(); }
  // Created at construction; replaced when the settings name another
  // measurement file, while workers read it.
  std::atomic<std::shared_ptr<telemetry::PerfTracker>> perf_;
  std::atomic<bool> engine_heilversuch_getan_{false};
  std::atomic<bool> vulkan_rueckfall_getan_{false};
  Enginefaeden engine_faeden_;
  // The settings record of why the Vulkan build cannot run here; `lader`
  // is the loader's identity, read before any settings lock is taken.
  static Json gpu_untauglich_satz(const ladepruefung::VulkanUntauglich& fehler, const std::string& lader);
  // One Parakeet fallback at a time: the preload and the check before a
  // dictation may fail together, and the later one must find the first
  // one's settings, not count and report the same failure again.
  std::mutex parakeet_rueckfall_lock_;
  // -- end engines
  // -- Recogniser upgrade
  void upgrade_einrichten();
  void _asr_zuruecknehmen(const std::shared_ptr<recogniser::Recogniser>& alt,
                          const std::shared_ptr<recogniser::Recogniser>& kandidat, const Json& snapshot,
                          const Json& alt_vorher);
  // Raised at the start of every switch and when a new engine is installed,
  // so an engine built meanwhile is known to be stale.
  std::atomic<long long> engine_gen_{0};
  // Shared: the deleter is bound where the service is made.
  std::shared_ptr<asr_upgrade::UpgradeService> pelko_upgrade_;
  // The clean-up retries; after the service, so they are joined before it
  // goes.
  diktat_journal::Faeden upgrade_faeden_;
  // This machine's graphics runtime for the upgrade offer; on a thread of
  // `upgrade_faeden_`.
  void _quote_hardware();
  // -- end recogniser upgrade
  // -- Settings and quit
  // The save, dictionary, pause, welcome and quit signals of window, bridge and tray.
  void einstellungen_fenster_beenden_verbinden();
  // The settings application's steps; a failing unguarded step ends it.
  void einstellungen_anwenden(const Json& data);
  void _swap_engine(const Json& cfg, long long gen, std::stop_token halt);
  // Sleeps one exchange poll; false when the controller goes.
  bool tausch_pause(std::stop_token halt);
  void _quit_ablauf();
  void _fenster_weg_beim_beenden() noexcept;
  void aufnahme_beim_beenden() noexcept;
  // The ticks of a running recording and the glow frame's duration display.
  void aufnahme_takte_stoppen() noexcept;
  bool asr_settings_deferred_ = false;
  std::optional<std::pair<std::string, std::string>> applied_theme_;
  // Guards the pending injector together with the busy test.
  mutable std::mutex injektor_lock_;
  std::shared_ptr<injector::TextInjector> pending_injector_;
  std::atomic<bool> nutzer_pause_{false};
  bool beenden_laeuft_ = false;
  // One exchange worker per changed engine identity; stopped and joined
  // when the controller goes, before what they use.
  std::mutex tausch_lock_;
  std::condition_variable_any tausch_wach_;
  std::vector<std::jthread> tausch_faeden_;
  // What the Qt application runs on its way out, in this order: the run
  // marker's end, the Discord shutdown, the phone-notes stop (connected by
  // `handy_anbinden`). Each hook is guarded, so a failing one never keeps
  // the next from running.
  void quit_haken_verbinden();
  void laufmarke_beim_verlassen() noexcept;
  // Starts the phone-notes service, ties it to the window's phone bridge and
  // joins its stop to the quit hooks.
  void handy_anbinden();
  // A key the quit could not let go of keeps the run marker, so the next
  // start sees the unclean end.
  bool discord_taste_frei() const { return !discord_release_failed_ && !discord_armed_; }
  std::shared_ptr<handy::anbindung::Dienst> handy_;
  // -- end settings and quit
  // -- Update policy and checks
  // The updater, its report hook, the display's two actions and the first
  // check, in this order.
  void updater_einrichten();
  void richtlinie_bruecke_verbinden(fenster::Hauptbruecke& b);
  std::shared_ptr<richtlinie_auswertung::Auswertung> richtlinie() const { return richtlinie_.load(); }
  // -- end update policy and checks
  // -- Telemetry
  std::atomic<std::shared_ptr<telemetry::PerfTracker>> aufnahme_perf_;
  // -- end telemetry
  // -- App update job
  // Makes the job, hands it to the window, adopts and resumes a job of an
  // earlier version. After the upgrade service, which the job uses.
  void app_update_einrichten();
  // Hands a fetched package over at quit when nothing speaks against it.
  void update_beim_beenden() noexcept;
  // Declared after the upgrade service: destroyed, and its threads joined,
  // before the service goes.
  std::unique_ptr<app_update::AppUpdate> app_update_;
  // -- end app update job
  // -- Account state
  // The ranking views of the main window use the access token of `stand`.
  void lb_token_geben(const Json& stand);
  // Books the ended dictation with the usage accounting.
  void _verbrauch_buchen(double dauer, double ton_s, const std::string& code, const diktat::Diktatlauf& lauf);
  // -- end account state

  // -- Update reports
  // One report on its way: the policy's evaluation and the start-up check
  // both send through here. Raises when the worker cannot start.
  bool _bericht_senden(const richtlinie_auswertung::Bericht& bericht) const;
  update_bericht::Zugang bericht_zugang();
  // After the settings and the account source, which its workers use;
  // destroyed, and its workers joined, before them.
  mutable update_bericht::Versand berichte_{bericht_zugang()};
  // -- end update reports

  // -- Optimise now
  // The bridge's measurement: the settings, the engine factory, a side
  // thread of this object and the watchdog's timer.
  void optimierung_bruecke_verbinden(fenster::Hauptbruecke& b);
  // -- end optimise now
  // -- Upgrade hand-over
  // The upgrade service to the window's bridge: its records, the user's
  // three requests, and the first size quote.
  void upgrade_an_bruecke();
  // -- end upgrade hand-over
  // -- Neighbour sources
  // What the program's other speech sources recognise with: someone else's
  // speech, whose retries never count for the key dictation. The caller
  // holds the recognition lock; `marke` leads the call's log lines.
  dolmetscher::Erkennung nebenerkennung(const std::string& marke);
  // The dictation's language, busy state, activity mark, model load and
  // dictionary prompt as sessions and other inputs read them while they
  // recognise, with a recognition that takes the prompt (`marke` as above).
  ui_qml::sitzung_steuerung::Diktatlage diktatlage(const std::string& marke);
  // After the main window: the start page's level source, the recognition
  // of sessions and other inputs, the interpreter's source.
  void nachbarquellen_anschliessen();
  // Takes the account client's settings source back when the controller
  // goes, also half-way through construction. The interpreter window finds
  // its source while this holds it.
  struct Nachbarquellen {
    ~Nachbarquellen();
    std::shared_ptr<const dolmetscher::DolmetscherQuelle> dolmetscher;
  } nachbarquellen_;
  // The chat window's microphone gets its source; its bridge owns it.
  void ziziru_diktat_anschliessen();
  // The text stages of a chat-window dictation, read through its shadow.
  std::string _pipeline(ziziru_diktat_quelle::Schatten& besitzer, const std::string& text,
                        const std::string& sprache);
  // Ends the source's workers before the members they read go; holds no
  // share of it.
  struct ZiziruDiktatHalt {
    ~ZiziruDiktatHalt();
    std::weak_ptr<ziziru_diktat_quelle::ZiziruDiktatQuelle> quelle;
  } ziziru_diktat_;
  // -- end neighbour sources
  // -- Full-window update picture
  // Before the update job, whose native display takes the request.
  void grossbild_einrichten();
  // A child of the controller.
  update_grossbild::Grossbild* update_grossbild_ = nullptr;
  // Waits here for the native display, which this build does not have yet.
  update_grossbild::Anfrage bild_anfrage_;
  // -- end full-window update picture
  // -- Updates and notices
  void meldungen_verbinden();
  void update_bruecke_verbinden(fenster::Hauptbruecke& b);
  // Diagnostic lines of the update side go to standard output.
  static void update_zeile(const std::string& zeile) noexcept;
  // Saves the settings; a failed write raises.
  void update_speichern();
  // Read by the notice check's worker while a test may hand in another.
  std::atomic<std::shared_ptr<richtlinie_auswertung::Auswertung>> richtlinie_;
  std::shared_ptr<taskleiste::Taskleiste> taskleiste_;
  bool taskleiste_aktiv_ = false;
  bool update_hinweis_gezeigt_ = false;
  // Read by the dictation workers that duck and restore.
  std::atomic<std::shared_ptr<tonsteuerung::Tonsteuerung>> ton_;
  // -- end updates and notices

  // Last: destroyed first, so every thread is joined before what it uses
  // goes, also when construction fails half-way.
  std::vector<std::jthread> faeden_;
  struct Veroeffentlichung {
    Controller* ich = nullptr;
    ~Veroeffentlichung();
  } veroeffentlicht_;
};

}  // namespace quorvel::controller

namespace quorvel::controller {

inline constexpr const char* STILLER_NEUSTART = "update_still_neustart";

// The note of a silently installed update serves exactly one start: read,
// cleared and saved; true unless this start is the restart after a crash.
bool stiller_start_uebernehmen(config::Einstellungen& cfg, bool nach_absturz) noexcept;

}  // namespace quorvel::controller
