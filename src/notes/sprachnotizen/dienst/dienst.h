#pragma once

#include "notes/sprachnotizen/auswerten.h"
#include "notes/sprachnotizen/bereitschaft.h"
#include "notes/sprachnotizen/dienst/hintergrund.h"
#include "notes/sprachnotizen/dienst/nachbarn.h"
#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/dienst/weg.h"
#include "notes/sprachnotizen/dienst/zustand.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/erkennung/pfade.h"
#include "notes/sprachnotizen/groq/geheimnis.h"
#include "notes/sprachnotizen/typen.h"

#include <array>
#include <condition_variable>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvel::sprachnotizen::ablage {
class Ablage;
}
namespace quorvel::sprachnotizen::dienst {
struct Laufteile;
}
namespace quorvel::sprachnotizen::protokoll {
class Protokoll;
}
namespace quorvel::sprachnotizen::ollama {
class Abbruch;
}
namespace quorvel::sprachnotizen::nachholen {
class Laufendsicherung;
}
namespace quorvel::sprachnotizen::toene {
class Glockenspiel;
}
namespace quorvel::sprachnotizen::hoeren {
class Lauscher;
}

// The one service object of the voice notes: note operations for the
// dashboard, its visible state and reports, the recognition path of a
// recording. Qt-free; its reports come from its own threads.
namespace quorvel::sprachnotizen::dienst {

using einstellungen::Einstellungen;
using typen::NotizId;

// Seconds a readiness check stays fresh.
inline constexpr double PRUEF_GILT_S = 60.0;

// Whether the notes folder takes a file: "" when it does, else the reason.
// Creates the folder; its probe file carries the process id.
std::string ablage_pruefen(const std::filesystem::path& ordner);

class SprachnotizDienst {
 public:
  struct Optionen {
    std::optional<std::filesystem::path> ordner;  // none: standard_ordner
    std::function<void()> bei_aenderung;
    std::function<void(const std::string& zustand)> bei_zustand;
    std::function<void(const std::string& art, const std::string& text)> bei_meldung;
    std::function<void(const std::string& name)> bei_mikrofon_gelernt;
    std::optional<std::filesystem::path> daten;  // none: standard_daten
    std::shared_ptr<const Einstellungen> einstellungen;
    std::optional<Umgebung> umgebung;
    std::function<double()> uhr;  // monotonic seconds; empty: steady_clock
  };
  // The parts other modules provide; without a storage the service cannot be.
  struct Bausteine {
    std::shared_ptr<ablage::Ablage> ablage;
    WacheBauen wache;        // empty: no folder watch
    VerbrauchBauen verbrauch;  // empty: no usage measurement
    // The own servers' files for a settings record; empty: none found.
    std::function<erkennung::Pfade(const Einstellungen&)> pfade;
  };

  // Builds the service, tidies the backlog folder, then starts the folder
  // watch. Raises whatever a part raises: the owner then has no service.
  static std::shared_ptr<SprachnotizDienst> bauen(Optionen o = {}, Bausteine b = {});
  ~SprachnotizDienst();
  SprachnotizDienst(const SprachnotizDienst&) = delete;
  SprachnotizDienst& operator=(const SprachnotizDienst&) = delete;

  const std::filesystem::path& ordner() const { return ordner_; }
  const std::filesystem::path& daten() const { return daten_; }
  const std::filesystem::path& unverarbeitet() const { return unverarbeitet_; }
  std::shared_ptr<const Einstellungen> einstellungen() const;
  protokoll::Protokoll& protokoll() { return *protokoll_; }
  std::optional<std::string> letzte_stufe() const;

  // Visible state and the time of the running recording.
  std::string zustand() const;
  double laufzeit_s() const;
  // The outputs the chimes can be played on; empty when none can be asked.
  static std::vector<std::string> ausgabegeraete();

  // Note operations. The storage's guard protects each note; no service lock.
  std::vector<typen::Notiz> notizen();
  // A typed or taken-over text, evaluated as if spoken; a phone note never
  // changes an existing note. Storing failing: the text is rescued into the
  // backlog folder and AblageFehler raised.
  std::optional<NotizId> text_aufnehmen(const std::string& text, typen::Quelle quelle);
  std::optional<NotizId> text_aufnehmen(const std::string& text, std::string_view quelle);
  // A value outside 1..3 fails before the storage is touched.
  void prioritaet_setzen(const NotizId& id, long long p);
  void erledigt_setzen(const NotizId& id, bool ja);
  NotizId umbenennen(const NotizId& id, const std::string& titel);
  void text_setzen(const NotizId& id, const std::string& text);
  NotizId loeschen(const NotizId& id);
  NotizId wiederherstellen(const NotizId& korb_id);

  // Takes a copy; rebuilds only what the change touches, recognisers not
  // before the service is quiet.
  void einstellungen_setzen(const Einstellungen& neu);
  // Whether a recogniser can be had, and why not: "", "engine" or "modell".
  bool hoeren_verfuegbar();
  std::string hoeren_grund();
  // The microphone level while a note is recorded, else 0.
  double pegel() const;

  // The four readiness rows, at once; a stale picture starts a check in
  // the background, which reports "bereitschaft" when done.
  std::array<bereitschaft::Pruefung, 4> bereitschaft();
  // At most one check at a time; none after closing.
  void pruefen_anstossen(bool ordner_pruefen = true);

  // A readiness button: 2, 3, 4 and 9 act here; every number ends with a
  // "bereitschaft" report.
  void handlung(int n);
  void modell_laden_abbrechen();
  // The title model is being fetched (the progress line offers a cancel).
  bool modell_wird_geladen() const { return modell_wird_geladen_.load(); }
  // The first run's silent title-model fetch from an Ollama already running;
  // tried once per service.
  void titel_modell_vorladen();
  bool kleines_modell_fehlt();
  void mikrofon_neu_suchen();
  // One row per microphone: the run's own while one exists, else the
  // system's input devices, unopened.
  std::vector<hoeren::StatusZeile> mikrofone();
  // The progress line of a running action: text and share, none for a
  // moving bar; none without one.
  using Fortschritt = std::pair<std::string, std::optional<double>>;
  std::optional<Fortschritt> fortschritt() const;

  // Listening for the wake phrase on or off; a recording under way when
  // switched off is still saved and evaluated.
  void zuhoeren(bool an);
  // A recording without the wake phrase; with listening off its run serves
  // this one dictation.
  void jetzt_aufnehmen();
  void aufnahme_beenden();
  void aufnahme_verwerfen();

  // Releases everything at program end: running evaluations get up to
  // `frist_s` (none at ≤ 0), then servers, watch and measurement stop and
  // the callbacks fall silent. Idempotent.
  void schliessen(double frist_s = SCHLIESSEN_FRIST_S);
  // The wake server's id first, then the main server's; only running ones.
  std::vector<int> eigene_server_pids();

  // Loads the main and the title model before anybody speaks.
  void vorwaermen();
  // Catches up waiting recordings now, starting the main server if needed.
  void nachholen_jetzt();

  bool schluessel_vorhanden();
  // Stores the key (UngueltigerSchluessel, or the store's error) and
  // rebuilds the title giver, which may use it.
  void schluessel_setzen(const std::string& text);
  void schluessel_entfernen();
  // Whether the provider accepts the stored key, and a sentence; never
  // raises and never shows the key.
  std::pair<bool, std::string> schluessel_pruefen();

  // Used by the listening half and the folder watch.
  // "fehler" and "hinweis" reach the log too, as `fuer_protokoll` where the
  // text holds dictated words or a file name.
  void melden(const std::string& art, const std::string& text,
              const std::optional<std::string>& fuer_protokoll = std::nullopt);
  void geaendert();
  void von_aussen_geaendert();
  // The caller must not hold the service lock.
  void zustand_melden();
  std::optional<NotizId> ausgang_melden(const auswerten::Ausgang& a);
  std::string titel_von(const NotizId& id);
  // A fresh path for one recording.
  Weg weg();
  std::shared_ptr<erkennung::Transkribierer> groq();
  std::shared_ptr<Erkenner> haupt();
  std::shared_ptr<Erkenner> weck();
  std::shared_ptr<titelgeber::Titelgeber> titelgeber() const;
  // Carries out the pending rebuilds that may run now.
  void umbau_pruefen();
  // Listening impossible: the error state, a message, true.
  bool nicht_hoeren_koennen();
  erkennung::Pfade pfade_holen();
  // "nicht_eingerichtet", "fehlt", "startet" or "bereit"; "haupt" or the wake model.
  std::string server_lage(std::string_view rolle);
  bool beschaeftigt() const;
  // Loads the main model and warms the title giver up, in the background.
  void haupt_wecken();
  // Loads the small wake model in the background unless it runs; a failure
  // lets the main model listen instead.
  void weck_laden();
  void bereitschaft_melden();
  // Sets the progress line; an empty text clears it.
  void fortschritt_setzen(const std::string& text, std::optional<double> anteil);
  void ollama_starten();
  void modell_laden(bool still = false);
  // Builds and starts a listening run unless one exists or starts; whether
  // a run was installed.
  bool lauf_starten(bool weckwort_an);
  // What the checker of a run hears: the running wake model, else the main one.
  std::string pruefen(const std::vector<float>& audio);
  // A phase of the run's listener (none: no recording can be saved as it
  // runs): chimes, the continuous save, the state.
  void bei_phase(const std::string& phase);
  void bei_phase(const std::string& phase, const hoeren::Lauscher* lauscher);
  // The running recording's unsaved rest to the disk at once (logoff,
  // shutdown); from any thread, I/O errors ignored, nothing else changes.
  void sichern_jetzt();
  // The start chime on the chosen output, for the settings page.
  void ton_testen();
  // A listener that hands over only its leading track.
  void bei_aufnahme(const std::vector<float>& audio);
  // A finished recording: saved and claimed on the calling thread, then
  // evaluated on a job of its own. Nothing is lost: a failure leaves the
  // files for the catch-up.
  void bei_spuren(const std::vector<std::pair<std::string, std::vector<float>>>& spuren);
  void lauf_fertig_melden();
  // One catch-up run in the background when recordings wait; quiet: only
  // with the main server already running.
  void nachholen_anstossen(bool server_starten);
  int offen_zum_nachholen();
  // The listening run's tick: the microphone error, the idle check, a
  // quiet catch-up every NACHHOL_TAKT_S.
  void pflegen();
  // The wake phrase was heard on this microphone: remembered in the
  // settings, put first by a device manager, passed to the owner once per
  // change.
  void mikro_gelernt(const std::string& name);
  // The run's source ended by itself: the run goes, listening stays on.
  void quelle_weg(const std::string& grund);
  // Lets idle servers rest and carries out pending rebuilds.
  void ruhe_pruefen();
  // Whether a running evaluation holds this in-work file name.
  bool gehalten(const std::string& name) const;
  // Full names of the service's own threads now running.
  std::vector<std::string> faeden() const;

 private:
  SprachnotizDienst(Optionen o, Bausteine b);
  std::string zustand_jetzt_locked() const;
  bool beschaeftigt_locked() const;
  void pruefen_job(const Einstellungen& e, bool ordner_pruefen);
  // The given probe, else the real one in real operation; empty: none.
  std::function<std::string(const std::string&, const std::string&, std::function<bool()>)> ollama_probe() const;
  std::function<std::optional<std::string>()> ollama_finder() const;
  void ollama_start_job(const std::string& adresse);
  bool lauf_bauen(bool weckwort_an);
  void auswerten(const std::vector<auswerten::Spur>& spuren, const std::optional<std::vector<std::filesystem::path>>& arbeit);
  void in_arbeit_entfernen(const std::optional<std::vector<std::filesystem::path>>& arbeit);
  void quelle_bauen(Laufteile& t, const Einstellungen& e);
  void laden_job(const Einstellungen& e, const std::shared_ptr<ollama::Abbruch>& abbruch, bool still);
  std::string hoeren_lage();
  groq::GeheimnisPtr geheimnis();
  std::shared_ptr<titelgeber::Titelgeber> titelgeber_bauen();
  double jetzt() const;
  // The own server of a role from the found files; none without them.
  std::shared_ptr<Erkenner> eigener_server(bool ist_haupt);
  void aufraeumen();
  // "an" plays the start chime, any other kind the end chime; never raises.
  void ton(std::string_view art);
  void laufend_beginnen(const hoeren::Lauscher* lauscher);
  // The continuous save's write when LAUFEND_TAKT_S have passed.
  void laufend_takt();
  static void laufend_nachziehen(const std::shared_ptr<nachholen::Laufendsicherung>& s);
  std::shared_ptr<nachholen::Laufendsicherung> laufend_nehmen();

  std::filesystem::path ordner_;
  std::filesystem::path daten_;
  std::filesystem::path unverarbeitet_;
  std::shared_ptr<const Einstellungen> einstellungen_;
  Umgebung umg_;
  std::function<void()> bei_aenderung_;
  std::function<void(const std::string&, const std::string&)> bei_meldung_;
  std::function<void(const std::string&)> bei_mikrofon_gelernt_;
  std::function<double()> uhr_;
  // Set at the end of closing: the owner may be gone.
  std::atomic<bool> stumm_{false};
  std::shared_ptr<groq::Schluesselspeicher> schluessel_;
  std::shared_ptr<ablage::Ablage> ablage_;
  std::function<erkennung::Pfade(const Einstellungen&)> pfade_suchen_;

  // Lock order: the report lock of melder_, then lock_.
  mutable std::mutex lock_;
  Zustandsmelder melder_;

  bool an_ = false;
  std::shared_ptr<Laufteile> lauf_;
  bool lauf_startet_ = false;
  bool nur_diktat_ = false;
  bool geschlossen_ = false;
  std::string phase_;
  std::optional<std::string> fehler_;
  bool weck_laedt_ = false;
  bool weck_kaputt_ = false;
  int arbeiten_ = 0;
  std::condition_variable ruhe_;
  std::set<std::string> in_arbeit_;
  bool schliesst_ = false;
  std::optional<double> letztes_nachholen_;  // none: never
  bool nachholen_laeuft_ = false;
  bool erkenner_neu_ = false;
  bool lauf_neu_ = false;
  bool titel_neu_ = false;
  std::optional<erkennung::Pfade> pfade_;

  std::shared_ptr<Erkenner> haupt_obj_;
  bool haupt_gebaut_ = false;
  std::shared_ptr<Erkenner> weck_obj_;
  bool weck_gebaut_ = false;
  std::shared_ptr<titelgeber::Titelgeber> titelgeber_;

  // Shared with the chime threads, which may outlast a stuck playback.
  std::shared_ptr<protokoll::Protokoll> protokoll_;
  std::shared_ptr<Verbrauch> verbrauch_;
  std::shared_ptr<toene::Wiedergabe> wiedergabe_;
  std::unique_ptr<toene::Glockenspiel> glocken_;
  std::shared_ptr<nachholen::Laufendsicherung> laufend_;
  double laufend_zeit_ = 0.0;
  bool laufend_kaputt_gemeldet_ = false;
  std::optional<std::string> letzte_stufe_;
  std::atomic<double> aufnahme_seit_{0.0};

  // The slow facts of the readiness picture, each replaced whole.
  mutable std::mutex stand_lock_;
  std::optional<std::string> ollama_stand_;
  std::optional<std::string> ablage_stand_;
  bool pruefung_laeuft_ = false;
  std::optional<double> geprueft_um_;  // none: never checked
  std::atomic<bool> modell_wird_geladen_{false};
  std::optional<Fortschritt> fortschritt_;
  bool ollama_startet_ = false;
  std::shared_ptr<ollama::Abbruch> laden_abbruch_;
  bool vorladen_versucht_ = false;
  std::unique_ptr<Ordnerwache> wache_;
  // Late: its threads end before anything they use goes.
  Hintergrund hintergrund_;
  // Runs stopped where they could not be freed, perhaps on their own thread;
  // gone first, joining their threads.
  std::vector<std::shared_ptr<Laufteile>> verwaist_;
};

}  // namespace quorvel::sprachnotizen::dienst
