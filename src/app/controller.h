#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <stdexcept>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/controller_bausteine.h"
#include "app/diktatlauf.h"
#include "ai/ki_voice.h"
#include "app/wartebalken.h"
#include "app/erkennung.h"
#include "app/hauptfenster.h"
#include "app/vorrang_sperre.h"
#include "core/config.h"
#include "dictation/triggers/zuhoeren/anschluss/gastgeber.h"

class QApplication;
class QSystemTrayIcon;

namespace quorvel::audio {
class AudioRecorder;
}
namespace quorvel::ui::untertitel {
class Untertitel;
}

namespace quorvel::start {

// Start flags the start sets before the controller exists: this start
// follows a crash, and the automatic restart after a crash is suspended.
inline std::atomic<bool> NACH_ABSTURZ{false};
inline std::atomic<bool> NEUSTART_AUSGESETZT{false};

// No processing or delivery without the accepted terms.
class LegalProofMissing : public std::runtime_error {
 public:
  LegalProofMissing();
};

class Takt;
class Zeitgeber;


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
class Controller : public QObject, public Erkennungsstand, public zuhoeren::Gastgeber {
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
  Hauptfenster* window() { return window_.get(); }
  Tray& tray() { return *tray_; }
  hotkeys::GlobalHotkeys* hotkeys() override { return hotkeys_.get(); }
  ui::pill::Pill& pill() { return *pill_; }
  history::History& history() { return *history_; }
  // The injector in force; any thread.
  std::shared_ptr<injector::TextInjector> text_injector() const { return injector_.load(); }
  zuhoeren::Injektor injector() override;
  std::shared_ptr<recogniser::Recogniser> engine() const override { return engine_.load(); }
  const std::string& engine_id() const { return engine_id_; }
  const Json& account() const { return account_; }
  const dictionary::Record& dict_data() const { return dict_data_; }
  const std::string& dict_account_key() const { return dict_account_key_; }
  bool hw_changed() const { return hw_changed_; }
  long long lb_seq() const;

  bool busy() const override { return lage_.busy.load(); }
  bool paused() const override { return lage_.paused.load(); }
  std::string pill_state() const { return last_pill_state_; }
  bool ui_ready() const override { return ui_ready_; }
  // No in-app update job exists yet.
  bool update_laeuft() const { return false; }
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
  VorrangSperre& infer_lock() { return infer_lock_; }
  // One recognition of the key dictation; the caller holds the lock's
  // priority door for the whole call.
  Erkannt _erkenne(std::span<const float> audio, const std::string& language, const Erkennungswunsch& wunsch = {});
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

  // The timers of construction, by their names, for the checks of the
  // schedule (null for a name that does not exist).
  Takt* takt(const std::string& name) const;

  // ---- The dictation road. Internal operations of the recording lifecycle
  // and of recognition and delivery, public for the road's own parts and
  // their tests. Each block belongs to one concern; keep additions inside
  // their block.

  // -- Recording start, readiness and microphone
  void _start_recording();
  void _start_recording_core();
  // True when recognition can run now: an engine is loaded or its model
  // file is on disk. Shows nothing.
  bool _modell_bereit() const;
  void _aufnahme_bereit_melden();
  // -- end recording start

  // -- Recording finish, silence and guards
  void _finish_recording();
  void _finish_recording_daza();
  // -- end recording finish

  // -- Dictation run, end state, exits and watchdog
  // The worker body of one dictation.
  void _diktat_lauf(DiktatTon audio, double dauer, Laufart art = {});
  void _diktat_lauf_daza(DiktatTon audio, double dauer, const Laufart& art);
  void _diktat_richter(const DiktatTon& audio);
  struct DiktatEnde {
    DiktatTon audio{};
    std::string msg{};
    // The notices show only while this answers true; none allows them.
    std::function<bool()> hinweis_pruefer{};
  };
  // Sets the running dictation's one end state with `code`.
  void _diktat_ende(const std::string& code, const DiktatEnde& ende);
  void _diktat_ende(const std::string& code) { _diktat_ende(code, DiktatEnde{}); }
  // Adds a station to the current dictation's flight recorder; never raises.
  void _flug_station(std::string_view name, std::initializer_list<diktat_codes::Feld> daten = {}) noexcept;
  // The current or last dictation's run state; null before the first.
  std::shared_ptr<Diktatlauf> diktatlauf() const { return diktatlauf_.load(); }
  // Makes a fresh run state the current dictation's and returns it.
  std::shared_ptr<Diktatlauf> _diktatlauf_neu();
  // -- end dictation run

  // -- Side roads: idle unload, version block and sign-in gate, voice-chat
  //    mute, AI plan, start priority, quit stopwatch, style change
  // -- end side roads

  // -- Word booking, counts, account data, the finished dictation's record
  //    and live word reports
  // Books delivered words for the expected account and reports the number.
  void _ingest_words(long long woerter, std::optional<std::string> expected_account = std::nullopt,
                     std::optional<std::string> bound_token = std::nullopt);
  // The words of a not fully delivered text that count; 0 in doubt.
  long long _zaehlbare_woerter(const injector::TextInjector& injector, const std::string& text) noexcept;
  // Notes words that do not count, with one of the ledger's reasons.
  void _woerter_ohne(long long woerter, std::string_view grund) noexcept;
  void _arm_push_timer();
  // Records a finished text as the newest history entry; `melde_woerter`
  // none reports all words, a number only that many.
  void _record_result(const std::string& text, const std::string& lang, double dauer,
                      std::optional<long long> melde_woerter, bool schon_zugestellt,
                      const Ergebnisangaben& angaben = {});
  // Reports the final words of the running dictation (a sum); any thread.
  void _melde_lauf_woerter(long long woerter);
  // -- end word booking

  // -- One-shot road, text stages, output owner, judge and notices, route
  // Recognises, post-processes and delivers one dictation.
  void _transcribe_and_insert(DiktatTon audio, double dauer, const Laufart& art);
  // Puts the partial text recognised so far into the history.
  void _teiltext_retten();
  void _aufnahme_besitz_einfrieren();
  // The owner key of the running recording's account, or empty.
  std::string _aufnahme_besitzer() const;
  // The owner key of a dictation's recording; may be empty.
  std::string _rettung_owner(const std::string& diktat_id) const;
  std::optional<AusgabeKontext> _ausgabe_context_holen() const;
  bool _ausgabe_konto_gueltig(const std::optional<AusgabeKontext>& kontext, bool platte = false,
                              bool allow_finished = false);
  // True when the pill stays quiet for `code`.
  bool _meldung_still(const std::string& code) const;
  void _verbuche_gesamt(double gesamt_s, const std::string& code);
  // The post-processed text of one recognised piece.
  std::string _pipeline(const std::string& text, bool is_final, const std::string& sprache, bool ist_textanfang,
                        const std::string& vortext);
  // Whether the user's output way types the text as it comes.
  bool _fliessend_einfuegen(double dauer);
  // Books one dictation's engine seconds against its 30-s windows.
  void _verbuche_diktat(double engine_s, std::int64_t fenster);
  // -- end one-shot road

  // -- Live pre-recognition, preview, recording beat, streamed road
  // The live pre-recognition for this recording, or null.
  std::shared_ptr<Mitlauf> _mitlauf_ruesten();
  // The live run of the running recording: the recording start sets it, the
  // finish takes it over for the dictation run. Any thread.
  std::shared_ptr<Mitlauf> mitlauf() const { return mitlauf_.load(); }
  void set_mitlauf(std::shared_ptr<Mitlauf> lauf) { mitlauf_.store(std::move(lauf)); }
  // A piece worker exists.
  bool mitlauf_running() const { return mitlauf_running_.load(); }
  // One beat's decision on the interface thread; starts at most one piece
  // worker and never computes itself. Failures reach the caller.
  void _mitlauf_tick();
  // Switches the live run off for the rest of the recording, with its open
  // rest; the first reason stays. Any thread.
  void _mitlauf_abbrechen(const std::shared_ptr<Mitlauf>& lauf, const audio::AudioRecorder* rec,
                          const std::string& grund, bool tonstoerung = false);
  // The name of the microphone in use; empty when unknown.
  std::string _mitlauf_mikrofonname() const noexcept;
  static constexpr bool _mitlauf_gewuenscht() { return true; }
  // The stuttering recording's brake: pauses live pre-recognition for this
  // dictation only and counts the event in the settings.
  void _mitlauf_tonsperre(const std::string& grund) noexcept;
  // The one stutter notice of a dictation, after a complete recognition.
  void _melde_tonstoerung(const std::shared_ptr<Mitlauf>& mitlauf);
  void _melde_mitlauf_langsam() noexcept;
  // Whether the governor may give live pre-recognition back by itself.
  static bool _mitlauf_rueckwege(const config::Config& cfg);
  // Compute seconds per 30-s window; 0.0 when never measured.
  double _mitlauf_t_fenster() const noexcept;
  // The run's non-empty raw piece texts, stripped, in order.
  static std::vector<std::string> _mitlauf_texte(const Mitlauf* lauf);
  // Saves the live run's texts as a partial text; the words saved.
  long long _mitlauf_notrettung(const std::shared_ptr<Mitlauf>& mitlauf, const DiktatTon& audio = nullptr,
                                std::optional<double> sample_spitze = std::nullopt,
                                bool nullaufnahme_geprueft = false);
  // Fills an empty partial store from the run's live texts before a rescue.
  void _mitlauf_notspeicher();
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
  void _transcribe_streaming(DiktatTon audio, double dauer, const std::shared_ptr<Mitlauf>& mitlauf, bool fliessend);
  // The capture form: the same recognition, nothing typed or recorded, the
  // partial store gets the raw piece texts; the text of the whole
  // dictation, or none when its owner changed. Raises the AI contract's
  // "cancelled" once `cancelled` is requested.
  struct Erfassen {
    std::stop_token cancelled{};
  };
  std::optional<ki_voice::RecognizedText> _transcribe_streaming(DiktatTon audio, double dauer,
                                                                const std::shared_ptr<Mitlauf>& mitlauf,
                                                                const Erfassen& erfassen);
  // -- end live road

  // -- Model stage, AI dictation, rescue, progress bar, tones, uninstall
  // Refreshes the rescue list; with a path announces the new rescue.
  void _rettung_melden(std::optional<std::filesystem::path> pfad = std::nullopt);
  // The waiting bar open now, else a bar that does nothing.
  std::shared_ptr<Balken> _balken_von() const;
  // -- end rescue and rest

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
  void sig_lauf_vorschau();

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
  Takt& neuer_takt(const std::string& name, int ms, bool wiederholend, std::function<void()> bei_ablauf);
  // A thread of construction, joined when the controller goes; `name` has at
  // most 15 characters, what Linux keeps.
  void faden(const char* name, std::function<void()> arbeit);

  std::unique_ptr<Hauptfenster> create_window();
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
  std::unique_ptr<Zeitgeber> zeitgeber_;
  std::unique_ptr<config::Config> config_;
  std::unique_ptr<history::History> history_;
  std::vector<diktat_journal::OffenesDiktat> diktat_offen_vorher_;
  dictionary::Record dict_data_;
  std::string dict_account_key_;
  Json account_;
  long long lb_seq_ = 0;
  mutable std::mutex seq_lock_;
  bool hw_changed_ = false;
  std::atomic<std::shared_ptr<recogniser::Recogniser>> engine_;
  std::string engine_id_;
  std::atomic<std::shared_ptr<injector::TextInjector>> injector_;
  // Set and taken by the recording lifecycle; none between dictations.
  std::atomic<std::shared_ptr<audio::AudioRecorder>> recorder_;
  Diktatlage lage_;
  bool capture_ = false;
  std::string discord_quelle_;
  std::atomic<bool> asr_transition_{false};
  std::atomic<int> diktat_neuversuche_{0};
  VorrangSperre infer_lock_;
  // Written by workers: the sentence of the last failure to load the speech
  // model (empty while the model is usable), and the length of the audio
  // whose recognition runs now.
  mutable std::mutex arbeit_lock_;
  std::string modell_fehler_;
  std::optional<double> auslastung_ton_s_;
  std::optional<std::string> diktat_code_;
  bool banner_dauerhaft_ = false;
  std::string banner_quelle_;
  int state_seq_ = 0;
  bool ui_ready_ = false;
  // Balloon and dialog of a crash notice that came before the interface was
  // ready: record, module, code.
  std::optional<std::tuple<Json, std::string, std::string>> absturz_wartet_;
  std::string last_pill_state_ = "idle";
  bool onb_test_pill_ = false;
  std::unique_ptr<ui::pill::Pill> pill_;
  std::unique_ptr<Hauptfenster> window_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<ui::untertitel::Untertitel> untertitel_;
  std::unique_ptr<hotkeys::GlobalHotkeys> hotkeys_;
  std::vector<std::pair<std::string, std::unique_ptr<Takt>>> takte_;
  int gezeigt_ = 0;
  // ---- The dictation road's state, one block per concern (see above).
  // -- Recording start
  std::atomic<double> record_start_{0.0};
  Gesperrt<std::optional<platform::Hwnd>> ziel_hwnd_;
  Gesperrt<std::string> ziel_programm_;
  Gesperrt<std::optional<KiDiktatPlan>> ki_diktat_plan_;
  // -- end recording start
  // -- Recording finish
  std::atomic<bool> stimmgrenzfall_{false};
  Gesperrt<std::optional<Json>> tor_urteil_;
  // -- end recording finish
  // -- Dictation run
  std::atomic<std::shared_ptr<Diktatlauf>> diktatlauf_;
  // -- end dictation run
  // -- Side roads
  // -- end side roads
  // -- Word booking
  // -- end word booking
  // -- One-shot road
  Gesperrt<std::string> aufnahme_owner_key_;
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
  VorrangSperre::Halter erkennungssperre(const Stromlauf& s);
  std::optional<ki_voice::RecognizedText> strom_erkennen(DiktatTon audio, double dauer,
                                                         const std::shared_ptr<Mitlauf>& mitlauf, bool fliessend,
                                                         const std::optional<Erfassen>& erfassen);
  void _mitlauf_rechnen(std::shared_ptr<Mitlauf> lauf, std::shared_ptr<audio::AudioRecorder> rec);
  std::optional<std::string> mitlauf_prompt(const std::string& sprache) const;
  std::atomic<std::shared_ptr<Mitlauf>> mitlauf_;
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
  // -- end rescue and rest

  // Last: destroyed first, so every thread is joined before what it uses
  // goes, also when construction fails half-way.
  std::vector<std::jthread> faeden_;
  struct Veroeffentlichung {
    Controller* ich = nullptr;
    ~Veroeffentlichung();
  } veroeffentlicht_;
};

}  // namespace quorvel::start

namespace quorvel::start {

inline constexpr const char* STILLER_NEUSTART = "update_still_neustart";

// The note of a silently installed update serves exactly one start: read,
// cleared and saved; true unless this start is the restart after a crash.
bool stiller_start_uebernehmen(config::Einstellungen& cfg, bool nach_absturz) noexcept;

}  // namespace quorvel::start
