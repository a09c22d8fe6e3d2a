#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "notes/verbrauch/anzeige.h"
#include "notes/verbrauch/diktate.h"
#include "notes/verbrauch/graph.h"
#include "notes/verbrauch/messer.h"
#include "notes/verbrauch/prozesse.h"
#include "notes/verbrauch/titel_stand.h"
#include "notes/verbrauch/verlauf.h"
#include "notes/verbrauch/werte.h"

namespace quorvel::platform {
class Clock;
}

// The voice notes' usage meter as one service: it samples on its own thread
// only while someone needs the numbers (the usage page is visible, a
// dictation runs, or listening is on), keeps the history and saves it in its
// data folder. May include the meter's own files, core and the platform.
namespace quorvel::sprachnotizen::verbrauch {

struct VerbrauchOptionen {
  // None: the program's own source, built at the first sample.
  std::shared_ptr<Quelle> quelle;
  // Builds the source when none was given; none: WindowsQuelle.
  std::function<std::shared_ptr<Quelle>()> quelle_bauen;
  std::shared_ptr<Prozesse> prozesse;
  std::shared_ptr<TitelKiStand> titel;
  // The voice notes service hands in its Ollama lister; none: the title
  // model is never counted.
  ModellLister modelle;
  // Waits and the meter's monotonic readings; none: the machine's clock.
  std::shared_ptr<platform::Clock> uhr;
  double takt_sichtbar_s = 1.0;
  double takt_verborgen_s = 10.0;
  double speichern_alle_s = 300.0;
};

inline constexpr double SCHLIESSEN_WARTEN_S = 3.0;

class Verbrauch {
 public:
  // Reads the history file in the caller's thread; starts no thread.
  explicit Verbrauch(std::filesystem::path daten, VerbrauchOptionen optionen = {});
  // Closes, then waits for every thread it started.
  ~Verbrauch();
  Verbrauch(const Verbrauch&) = delete;
  Verbrauch& operator=(const Verbrauch&) = delete;

  // Reports return at once and wake the sampling thread, so a fresh sample
  // follows within moments; repeated reports are harmless.
  void sichtbar(bool an);
  void aktiv(bool an);

  // One sample into the history; called by the sampling thread only.
  Probe jetzt_messen();
  // Final: waits at most SCHLIESSEN_WARTEN_S for the thread, saves, closes
  // the source. Nothing samples afterwards.
  void schliessen();
  bool laeuft() const;

  std::optional<Probe> letzte() const;

  // Start (true) and end (false) of a recorded dictation; a report that
  // changes nothing is ignored. The end writes the finished record.
  void diktat(bool laeuft);
  // The rows of the newest 5 records (all with `alle`) and how many are kept.
  std::pair<std::vector<DiktatZeile>, std::size_t> diktate(bool alle = false) const;
  std::vector<DiktatWerte> diktate_liste() const;

  // The usage page's display data, formatted outside the lock.
  std::vector<Anzeige> oben() const;
  std::vector<Anzeige> kacheln() const;
  std::vector<Anteil> teile(int g, const TeileWahl& wahl = {}) const;
  Graph graph(int g, int z) const;
  // Runs `f` with the history under the service lock; keep it short.
  template <class F>
  auto mit_verlauf(F&& f) const {
    const std::lock_guard lock(lock_);
    return f(std::as_const(verlauf_));
  }

  const std::filesystem::path daten;
  const std::shared_ptr<Prozesse> prozesse;
  const std::shared_ptr<TitelKiStand> titel;
  std::atomic<double> takt_sichtbar_s;
  std::atomic<double> takt_verborgen_s;
  std::atomic<double> speichern_alle_s;

 private:
  struct Faden;

  double jetzt() const;
  bool noetig_unlocked() const;
  void anpassen();
  void lauf(std::stop_token stop, Faden& faden);
  void schleife(const std::stop_token& stop, Faden& faden);
  void verlauf_speichern();
  std::shared_ptr<Messer> messer_holen();
  void geparkte_abholen(bool alle);
  void diktat_abschliessen(const DiktatLauf& d);

  std::shared_ptr<platform::Clock> uhr_;
  VerbrauchOptionen optionen_;
  mutable std::mutex lock_;
  std::condition_variable wecker_;
  std::uint64_t weckrufe_ = 0;
  bool sichtbar_ = false;
  bool aktiv_ = false;
  bool diktat_ = false;
  bool ende_ = false;
  std::shared_ptr<Faden> faden_;
  std::vector<std::shared_ptr<Faden>> geparkt_;
  std::shared_ptr<Messer> messer_;
  std::atomic<bool> abbrechen_{false};
  Verlauf verlauf_;
  double zuletzt_gespeichert_ = 0.0;
  bool verlauf_ok_ = true;
  bool ungespeichert_ = false;
  bool quelle_geschlossen_ = false;
  bool aufgegeben_ = false;  // schliessen stopped waiting for the thread
  std::optional<DiktatLauf> diktat_lauf_;
  std::vector<DiktatWerte> diktate_liste_;
  // Saves of the thread and of schliessen may overlap; the file gets one
  // whole text either way.
  std::mutex datei_lock_;
};

// The sampling thread's name, as the logs keep it.
inline constexpr const char* FADEN_NAME = "sprachnotizen-verbrauch";

}  // namespace quorvel::sprachnotizen::verbrauch
