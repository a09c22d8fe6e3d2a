#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictation/nachbearbeitung_modell/stufen.h"

// The time account of one model pass of one dictation, and the process's
// memory of hints already given and of a failed stage.
namespace quorvel::nachbearbeitung_modell {

class Lauf {
 public:
  explicit Lauf(double budget_s = ZEITGRENZE_DIKTAT_S) : budget_s(budget_s), id(naechste_id()) {}

  bool abgebrochen() const { return abbruch_.load(); }
  // From any thread, any number of times.
  void abbrechen() { abbruch_.store(true); }
  double rest_s() const { return budget_s - verbraucht_s > 0.0 ? budget_s - verbraucht_s : 0.0; }
  // Another piece may go while the pass is not aborted and more than half a
  // second is left.
  bool darf_weiter() const { return !abgebrochen() && rest_s() > 0.5; }

  const double budget_s;
  // Ties the dictation's emergency records to it.
  const std::uint64_t id;
  double verbraucht_s = 0.0;
  int haeppchen = 0;
  int verworfen = 0;
  bool angefangen = false;

 private:
  static std::uint64_t naechste_id() {
    static std::atomic<std::uint64_t> zaehler{0};
    return ++zaehler;
  }
  std::atomic<bool> abbruch_{false};
};

// `satz` the first time `schluessel` comes since the start (or the last
// reset), else the empty text.
std::string _einmal(const std::string& schluessel, std::string_view satz);
// The reason the stage failed with since the start; empty while it works.
std::string ausgefallen();
void ausfall_setzen(const std::string& grund);
// Hints show again and a failed stage is tried again.
void zuruecksetzen();

}  // namespace quorvel::nachbearbeitung_modell
