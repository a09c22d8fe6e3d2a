#pragma once

#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "platform/clock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace quorvel::sprachnotizen::hoeren {

// A single microphone: blocks go to bei_block, an end it did not ask for
// to bei_ende, both from the audio library's thread.
class Audioquelle {
 public:
  virtual ~Audioquelle() = default;
  virtual std::string name() const = 0;
  virtual void starten(std::function<void(Audio)> bei_block, std::function<void(const std::string&)> bei_ende) = 0;
  virtual void stoppen() = 0;
};

// One audio item of the listening thread: a block of a track, or the end of
// a managed microphone's stream ("weg").
struct Einreihung {
  std::size_t slot = 0;
  Audio samples;
  std::optional<std::string> weg;  // set: the slot's stream ended by itself
};

// Several microphones planned and opened by the source itself.
class Geraetequelle {
 public:
  virtual ~Geraetequelle() = default;
  virtual void starten(Lauscher& lauscher, std::function<void(Einreihung)> einreihen) = 0;
  virtual void weg(Lauscher& lauscher, std::size_t slot, const std::string& grund) = 0;
  virtual void pflegen(Lauscher& lauscher) = 0;
  virtual std::vector<std::pair<std::string, std::string>> alle() = 0;
  virtual bool ohne_mikro() const = 0;
  virtual void neu_versuchen() = 0;
  virtual void stoppen() = 0;
  // The device that heard the wake phrase, first in the next planning; on
  // the listening thread.
  virtual void zuletzt_setzen(const std::string& name) { (void)name; }
};

using Argument = std::variant<bool, std::string>;

struct LaufOptionen {
  std::function<void()> bei_takt;
  double takt_s = 1.0;
  std::function<void(const std::string& grund)> bei_quelle_weg;
  std::shared_ptr<platform::Clock> uhr;  // the system's when unset
  // What the listener and the sources given by reference need to live:
  // held until the thread has ended. With it, destroying the run waits at
  // most `abschied_s` on `uhr` for the thread; one still inside a callback
  // then ends by itself and touches neither again. Without it, destroying
  // the run waits as long as the thread takes.
  std::shared_ptr<const void> halten;
  double abschied_s = 5.0;
};

// Keeps one Lauscher at its source on a thread "sprachnotizen-hoeren"; the
// source's callbacks and other threads reach it only through two queues.
// A stopped run is not started again.
class LauschLauf {
 public:
  LauschLauf(Lauscher& lauscher, Audioquelle& quelle, LaufOptionen optionen = {});
  LauschLauf(Lauscher& lauscher, Geraetequelle& quelle, LaufOptionen optionen = {});
  ~LauschLauf();
  LauschLauf(const LauschLauf&) = delete;
  LauschLauf& operator=(const LauschLauf&) = delete;

  void starten();
  void befehl(std::string name, std::vector<Argument> argumente = {});
  bool laeuft() const;
  bool ohne_mikro() const;
  void stoppen(bool aufnahme_sichern = true, double frist_s = 5.0);
  // The latest status rows, replaced whole after each upkeep.
  std::shared_ptr<const std::vector<StatusZeile>> status() const;
  // What other threads may read of the listener, published after each pass:
  // the level for the meter and the first track of a running recording.
  double pegel() const;
  std::shared_ptr<const Aufnahmeteile> aufnahme_bisher() const;
  // The most audio items that ever waited at once; nothing is ever dropped.
  std::size_t hoechststand() const;

 private:
  // Everything the thread touches, owned with it: a run destroyed from one
  // of its own callbacks leaves the thread its state to wind down on.
  struct Zustand;
  LauschLauf(Lauscher& lauscher, Audioquelle* einzeln, Geraetequelle* verwaltet, LaufOptionen optionen);
  std::shared_ptr<Zustand> z_;
  std::mutex stopp_mutex_;
  std::thread faden_;
};

}  // namespace quorvel::sprachnotizen::hoeren
