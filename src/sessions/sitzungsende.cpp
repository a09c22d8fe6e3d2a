#include "sessions/sitzungsende.h"

#include <algorithm>
#include <mutex>

#include "dictation/audio/aufnahme_sicherung.h"

namespace quorvel::sitzungsende {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}
Zuletzt& letzter_lauf() {
  static Zuletzt z;
  return z;
}

}  // namespace

std::string grund_aus_meldung(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam) {
  if (nachricht == WM_QUERYENDSESSION || (nachricht == WM_ENDSESSION && wparam != 0))
    return (static_cast<std::uint64_t>(lparam) & ENDSESSION_LOGOFF) ? GRUND_ABMELDEN : GRUND_HERUNTERFAHREN;
  if (nachricht == WM_POWERBROADCAST && wparam == PBT_APMSUSPEND) return GRUND_SCHLAFMODUS;
  return {};
}

bool ende_abgebrochen(std::uint32_t nachricht, std::uintptr_t wparam) {
  return nachricht == WM_ENDSESSION && wparam == 0;
}

std::vector<Ziel> laufende_sicherungen() {
  std::vector<Ziel> ziele;
  for (auto& s : aufnahme_sicherung::aktive()) {
    ziele.push_back({[s](const std::string& grund, double zeit_s) { return s->sitzung_sichern(grund, zeit_s); },
                     [s] { return s->sitzung_fortgesetzt(); }});
  }
  return ziele;
}

int sichern(const std::string& grund, const Quelle& quelle, const Uhr& uhr) noexcept {
  int n = 0;
  try {
    const auto frist = uhr() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(GESAMT_ZEIT_S));
    for (const Ziel& ziel : quelle()) {
      // past the deadline every backup still gets its minimum: none is left
      // out for lack of time
      const double rest = std::chrono::duration<double>(frist - uhr()).count();
      const double zeit = std::clamp(rest, MINDEST_ZEIT_S, FLUSH_ZEIT_S);
      try {
        if (ziel.sichern && ziel.sichern(grund, zeit)) ++n;
      } catch (...) {
        // one broken backup must not cost the others their flush
      }
    }
  } catch (...) {
  }
  try {
    std::lock_guard lock(sperre());
    letzter_lauf() = {grund, n};
  } catch (...) {
  }
  return n;
}

int abgebrochen(const Quelle& quelle) noexcept {
  int n = 0;
  try {
    for (const Ziel& ziel : quelle()) {
      try {
        if (ziel.fortgesetzt && ziel.fortgesetzt()) ++n;
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return n;
}

Zuletzt zuletzt() {
  std::lock_guard lock(sperre());
  return letzter_lauf();
}

void melde(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam, const Quelle& quelle) noexcept {
  try {
    const std::string grund = grund_aus_meldung(nachricht, wparam, lparam);
    if (!grund.empty())
      sichern(grund, quelle);
    else if (ende_abgebrochen(nachricht, wparam))
      abgebrochen(quelle);
  } catch (...) {
  }
}

}  // namespace quorvel::sitzungsende
