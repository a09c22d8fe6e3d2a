#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sessions/sitzung_erkennung/erkennung.h"
#include "sessions/sitzung_steuerung.h"

// A stored session's way to the dictation engine: the engine the dictation
// uses at that moment, borrowed one segment at a time through the secondary
// door of the recognition lock, so a dictation always goes first. One object
// serves one run: its stop test is that run's and nobody else's.
namespace quorvel::sitzung_erkennung {

namespace sitzung_steuerung = ui_qml::sitzung_steuerung;

// The recognition lock as the session sees it.
class Nebensperre {
 public:
  virtual ~Nebensperre() = default;
  // One try that never waits: held while the answer lives, null when the
  // lock is held or a priority user waits.
  virtual std::shared_ptr<void> versuche() = 0;
  // True while a priority user waits or anybody holds the lock.
  virtual bool besetzt() = 0;
};

// Over the door the controller lends sessions. The door refuses exactly when
// someone holds the lock or waits with priority, so one try taken and given
// back at once answers `besetzt` as well.
std::shared_ptr<Nebensperre> sperre_ueber(sitzung_steuerung::Nebentuer tuer);

struct Anfrage {
  std::string sprache;                        // "auto": the engine detects it
  std::optional<std::string> initial_prompt;  // never empty
  bool vad = true;
};

struct Antwort {
  std::string text;
  Json segmente;  // null, or an array of {start, end, text} in seconds from the first sample
};

struct DiktatWegTeile {
  // The recognition of the moment, engine chosen anew for every call. Required.
  std::function<Antwort(const std::vector<float>& ton, const Anfrage& anfrage)> erkenne;
  // Makes the engine of the moment ready; none: nothing to load.
  std::function<void()> lade;
  std::function<std::string()> sprache;                 // none: "auto"
  // The prompt for the language just read; none: no prompt.
  std::function<std::optional<std::string>(const std::string& sprache)> prompt;
  std::function<bool()> beschaeftigt;                   // a dictation records or is being processed
  std::function<void()> auf_arbeit;                     // keeps the idle unloader off the model
  std::shared_ptr<Nebensperre> sperre;                  // none: no locking at all
  double takt_s = 0.05;                                 // between two tries of the door
  std::function<void(double sekunden)> schlafe;         // none: the thread sleeps
  std::function<double()> uhr;                          // seconds of a steady clock
};

class DiktatWeg {
 public:
  explicit DiktatWeg(DiktatWegTeile teile);

  // False while a dictation records, is processed or waits for the engine.
  // Errors of the questions pass to the caller.
  bool darf_weiter();
  // Takes the lock, loads the model, gives the lock back; errors pass on
  // after the release.
  void lade();
  // One segment's samples (16 kHz, one channel) to its pieces when the
  // engine gave any, else its text. Raises Unterbrochen when the stop test
  // answered true while the lock was refused; nothing is held then.
  Json operator()(const std::vector<float>& ton);

  // The stop test of the run this object serves; read before every try.
  void setze_halt(std::function<bool()> halt);
  // Seconds the latest request waited for the lock, so that a dictation's
  // turn is not booked as this machine's computing time.
  double gewartet_s() const;

 private:
  std::shared_ptr<void> nimm();
  void arbeit() noexcept;

  DiktatWegTeile t_;
  mutable std::mutex m_;
  std::function<bool()> halt_;
  double gewartet_s_ = 0.0;
};

// Hands `erkenne`, `darf_weiter`, `vor_start` and the stop test of the run
// to `o`; the object stays alive as long as the run needs it.
void binde(ErkennungOptionen& o, std::shared_ptr<DiktatWeg> weg);

using Diktatlage = sitzung_steuerung::Diktatlage;

// A fresh object for one run over the controller's recognition and door.
std::shared_ptr<DiktatWeg> weg_fuer_steuerung(sitzung_steuerung::Erkennung erkenne, sitzung_steuerung::Nebentuer tuer,
                                              Diktatlage lage = {});

}  // namespace quorvel::sitzung_erkennung
