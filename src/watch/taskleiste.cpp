#include "watch/taskleiste.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/taskbar.h"

namespace quorvel::taskleiste {
namespace {

const std::map<std::string, int, std::less<>> TBPF = {
    {AUS, platform::TBPF_NOPROGRESS},
    {UNBESTIMMT, platform::TBPF_INDETERMINATE},
    {NORMAL, platform::TBPF_NORMAL},
    {FEHLER, platform::TBPF_ERROR},
};

int begrenzt(std::optional<double> prozent) {
  if (!prozent || !std::isfinite(*prozent)) return 0;
  return static_cast<int>(std::clamp(std::trunc(*prozent), 0.0, 100.0));
}

}  // namespace

std::pair<std::string, int> zustand_fuer(bool laeuft, const std::string& phase, std::optional<double> prozent) {
  if (!laeuft) return {AUS, 0};
  const int wert = begrenzt(prozent);
  if (phase == PHASE_FEHLER) return {FEHLER, wert};
  if (phase == PHASE_EINSPIELEN || phase == PHASE_NEUSTART) return {UNBESTIMMT, 0};
  return {NORMAL, wert};
}

bool Taskleiste::verbinde() {
  if (kaputt_) return false;
  if (verbunden_) return true;
  try {
    if (std::int32_t hr = platform::TaskbarListCreate(); hr != 0)
      throw std::runtime_error(fmt::format("CoCreateInstance: 0x{:08X}", static_cast<std::uint32_t>(hr)));
    if (platform::TaskbarListHrInit() != 0) throw std::runtime_error("HrInit fehlgeschlagen");
    verbunden_ = true;
    return true;
  } catch (const std::exception& e) {
    kaputt_ = true;
    std::printf("[taskleiste] Fortschritt am Knopf nicht moeglich: %s\n", e.what());
    std::fflush(stdout);
    return false;
  }
}

bool Taskleiste::setze(std::uintptr_t hwnd, const std::string& zustand, int prozent) {
  auto flag = TBPF.find(zustand);
  if (hwnd == 0 || flag == TBPF.end()) return false;
  if (!verbinde()) return false;
  try {
    if (zustand == NORMAL || zustand == FEHLER) {
      auto r = platform::TaskbarSetProgressValue(hwnd, static_cast<std::uint64_t>(std::clamp(prozent, 0, 100)), 100);
      if (!r.ok()) throw std::runtime_error(r.error_text);
    }
    auto r = platform::TaskbarSetProgressState(hwnd, flag->second);
    if (!r.ok()) throw std::runtime_error(r.error_text);
    return true;
  } catch (const std::exception& e) {
    kaputt_ = true;
    std::printf("[taskleiste] Balken nicht setzbar: %s\n", e.what());
    std::fflush(stdout);
    return false;
  }
}

}  // namespace quorvel::taskleiste
