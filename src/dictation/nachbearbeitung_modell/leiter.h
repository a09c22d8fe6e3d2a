#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

#include "dictation/nachbearbeitung_modell/einstufung.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

// The ladder at run time: the steps between rungs, and the observer that
// checks the rating's prediction against real passes. Stepping down takes away a wait
// the user never asked for; stepping up would impose one, so it is only
// offered.
namespace quorvel::nachbearbeitung_modell {

// Rung 1 stays rung 1: below it stands the rule stage everyone gets.
const Sprosse& eine_sprosse_tiefer(const Sprosse& sp);
// None above rung 7.
const Sprosse* eine_sprosse_hoeher(const Sprosse& sp);

struct Rueckfall {
  std::string handlung;  // "", "runter" or "hoeher_moeglich"
  const Sprosse* sprosse = nullptr;
  std::string satz;
};

class Beobachter {
 public:
  explicit Beobachter(const Sprosse& sp, std::function<double()> uhr = {});
  // Allowed seconds for a pass over `woerter` words.
  double _budget(int woerter) const;
  Rueckfall melde(double dauer, int woerter = BEZUGSWOERTER);

  const Sprosse* sprosse;
  int langsam = 0;
  int schnell = 0;
  double ruhe_bis = 0.0;

 private:
  std::function<double()> uhr_;
};

}  // namespace quorvel::nachbearbeitung_modell
