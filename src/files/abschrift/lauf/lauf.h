#pragma once

#include "files/abschrift/fehler.h"
#include "files/abschrift/lauf/melden.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One file, or several voice messages as one joint history, into a
// file-origin recording of the sessions library: the folder named by the
// sources' state, the recognition WAV, the recognition section by section
// whenever nobody dictates, the dictionary, the rewritten result. Every
// finished section is on disk at once, so the same unchanged sources later
// go on where this run stopped, and a finished transcript comes back at once.
namespace quorvel::abschrift::lauf {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr double TAKT_S = 0.25;
// Often enough for the library's 90 s freshness, rarely enough for the disk.
inline constexpr double STAND_TAKT_S = 5.0;

struct AbschriftErgebnis {
  fs::path ordner;
  std::string kennung;
  double dauer_s = 0.0;
  int saetze = 0;
  int fehler_stellen = 0;
  bool schon_fertig = false;
  std::vector<T> hinweise;
  bool operator==(const AbschriftErgebnis&) const = default;
};

// The recognition of one run as the run drives it: the sessions
// recognition, or a scripted one in tests.
class Erkennungslauf {
 public:
  virtual ~Erkennungslauf() = default;
  // Raises KonverterAbbruch once `abbruch` answers true.
  virtual void vorbereiten(const std::function<void(double)>& fortschritt, const std::function<bool()>& abbruch) = 0;
  virtual Json stand() = 0;
  virtual void start() = 0;
  // False when `timeout_s` passed while it still ran.
  virtual bool warte(double timeout_s) = 0;
  virtual void pause() = 0;
  virtual int noch_einmal() = 0;
  virtual std::string zustand() = 0;
  virtual std::string fehler() = 0;
  virtual Json fehler_stellen() = 0;
  virtual bool soll_halten() = 0;
};

using ErkennungFabrik =
    std::function<std::shared_ptr<Erkennungslauf>(const fs::path& wav, const fs::path& ordner)>;

// The recognition path lent by the dictation, as one run sees it.
struct Weg {
  std::function<Json(const std::vector<float>& ton)> erkenne;  // required
  std::function<bool()> darf_weiter;                           // none: always
  std::function<void()> lade;                                  // none: nothing to load
  // Takes this run's stop test; the path asks it while it waits for the engine.
  std::function<void(std::function<bool()> halt)> setze_halt;
  std::function<double()> wartezeit_s;
};

struct Optionen {
  Weg weg;
  bool verlauf = false;
  std::string titel;
  bool grafikkarte = false;
  std::string modell_kennung;
  // The user's dictionary on one sentence; none drops it.
  std::function<std::optional<std::string>(const std::string& satz)> nachbearbeite;
  Melde melde;
  fehler::AbbruchArg abbruch;
  std::optional<fs::path> tempo_datei;
  ErkennungFabrik erkennung_fabrik;  // none: the sessions recognition
  double takt_s = TAKT_S;
  std::function<double()> uhr;      // monotonic seconds; none: the steady clock
  std::function<double()> wanduhr;  // seconds since 1970; none: the system clock
};

// Blocks until done; runs on a worker thread. Raises AbschriftFehler,
// KonverterAbbruch, and std::invalid_argument for several sources outside a
// joint history. Runs for the same sources and account take turns.
AbschriftErgebnis schreibe_ab(const std::vector<fs::path>& quellen, const fs::path& basis, const std::string& besitzer,
                              const Optionen& o);

}  // namespace quorvel::abschrift::lauf

namespace quorvel::sitzung_erkennung {
class DiktatWeg;
}

namespace quorvel::abschrift::lauf {

// The dictation's path for one run. Hand each run an object of its own
// (sitzung_erkennung::weg_fuer_steuerung makes one): the stop test set
// through `setze_halt` is the object's, and a path shared by two runs would
// let one run's pause stop the other.
Weg weg_aus(std::shared_ptr<sitzung_erkennung::DiktatWeg> weg);

// A run that ends while its recognition is still inside the engine (past
// the bounded wait) leaves that recognition here, alive, instead of on a
// thread nobody joins. The quit sequence waits for them, at most `frist_s`
// each, and answers how many still ran.
std::size_t beende_nachlaeufer(double frist_s);

// The sessions recognition over `weg` for one run.
std::shared_ptr<Erkennungslauf> sitzungs_erkennung(const fs::path& wav, const fs::path& ordner, const Weg& weg,
                                                   const Optionen& o);

}  // namespace quorvel::abschrift::lauf
