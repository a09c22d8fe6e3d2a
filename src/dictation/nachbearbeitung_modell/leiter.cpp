#include "dictation/nachbearbeitung_modell/leiter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "dictation/nachbearbeitung_modell/texte.h"

namespace quorvel::nachbearbeitung_modell {

const Sprosse& eine_sprosse_tiefer(const Sprosse& sp) { return *sprosse(std::max(1, sp.nummer - 1)); }

const Sprosse* eine_sprosse_hoeher(const Sprosse& sp) { return sprosse(sp.nummer + 1); }

Beobachter::Beobachter(const Sprosse& sp, std::function<double()> uhr)
    : sprosse(&sp),
      uhr_(uhr ? std::move(uhr) : std::function<double()>([] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      })) {}

double Beobachter::_budget(int woerter) const {
  const double anteil = std::max(1.0, static_cast<double>(woerter)) / BEZUGSWOERTER;
  return std::max(0.05, sprosse->budget_s * anteil);
}

Rueckfall Beobachter::melde(double dauer, int woerter) {
  const double jetzt = uhr_();
  if (jetzt < ruhe_bis) return {};
  const double budget = _budget(woerter);
  if (dauer > budget) {
    ++langsam;
    schnell = 0;
  } else if (dauer < budget * AUFSTIEG_ANTEIL) {
    ++schnell;
    langsam = 0;
  } else {
    return {};
  }
  if (langsam >= RUECKFALL_STREAK && sprosse->nummer > 1) {
    sprosse = &eine_sprosse_tiefer(*sprosse);
    langsam = 0;
    ruhe_bis = jetzt + RUHE_S;
    return {"runter", sprosse, _rueckfall_satz(*sprosse)};
  }
  if (schnell >= AUFSTIEG_STREAK) {
    const Sprosse* hoeher = eine_sprosse_hoeher(*sprosse);
    if (!hoeher) return {};
    schnell = 0;
    ruhe_bis = jetzt + RUHE_S;
    return {"hoeher_moeglich", hoeher, _aufstieg_satz(*hoeher)};
  }
  return {};
}

}  // namespace quorvel::nachbearbeitung_modell
