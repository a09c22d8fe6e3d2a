#include "watch/taskleiste.h"

#include <algorithm>
#include <cstdio>

#include "platform/taskbar.h"

namespace quorvel::taskleiste {

std::pair<std::string, int> zustand_fuer(bool laeuft, const std::string& phase, int prozent) {
  if (!laeuft) return {AUS, 0};
  const int wert = std::clamp(prozent, 0, 100);
  if (phase == PHASE_FEHLER) return {FEHLER, wert};
  if (phase == PHASE_EINSPIELEN || phase == PHASE_NEUSTART) return {UNBESTIMMT, 0};
  return {NORMAL, wert};
}

bool Taskleiste::setze(std::uintptr_t hwnd, const std::string& zustand, int wert) {
  if (hwnd == 0 || aufgegeben_) return false;
  int flag = platform::TBPF_NOPROGRESS;
  if (zustand == UNBESTIMMT) flag = platform::TBPF_INDETERMINATE;
  if (zustand == NORMAL) flag = platform::TBPF_NORMAL;
  if (zustand == FEHLER) flag = platform::TBPF_ERROR;
  const auto r = platform::SetTaskbarProgress(hwnd, flag, std::clamp(wert, 0, 100));
  if (r.ok()) return true;
  aufgegeben_ = true;
  std::printf("[taskleiste] Fortschritt nicht setzbar: %s\n", r.error_text.c_str());
  return false;
}

}  // namespace quorvel::taskleiste
