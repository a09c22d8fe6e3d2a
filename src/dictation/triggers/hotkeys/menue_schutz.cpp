// Windows reads a lone tap of a Windows or Alt key as "open the Start menu"
// or "activate the menu bar". A shortcut made only of such keys leaves that
// pattern when it ends, and the dictated text would land in the menu; one
// short Ctrl tap right then makes Windows see another key.
#include <algorithm>

#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/key_controller.h"

namespace quorvel::hotkeys {

bool GlobalHotkeys::_menue_schutz_fuer(const Tastensatz& kombi) const {
  // A counted mouse button is swallowed, so Windows never sees it.
  bool taste = false;
  for (const std::string& n : kombi) {
    if (ist_maus(n)) continue;
    if (!_MENUE_TASTEN.count(n)) return false;
    taste = true;
  }
  return taste;
}

void GlobalHotkeys::_suppress_start_menu() {
  _menue_schutz_anmelden();
  _tap_starten();
}

void GlobalHotkeys::_menue_schutz_anmelden() {
  // Expected before the signal that follows, so no receiver can see our
  // Ctrl as the user's.
  _ignore["ctrl"] += 2;
  _ignore_until["ctrl"] = jetzt() + _IGNORE_TTL;
  try {
    if (umgebung_.tap_beginnt) umgebung_.tap_beginnt();
  } catch (...) {
  }
}

void GlobalHotkeys::_tap_starten() {
  // Sent from a thread of its own: sent from the hook callback, the tap
  // would come back into the very callback that is running.
  std::lock_guard guard(taps_sperre_);
  std::erase_if(taps_, [](const Tap& t) { return t.fertig->load(); });
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  taps_.push_back({std::jthread([this, fertig] {
                     _tap();
                     *fertig = true;
                   }),
                   fertig});
}

void GlobalHotkeys::_tap() {
  try {
    platform::KeyController(umgebung_.input).tap("ctrl");
  } catch (...) {
  }
  try {
    if (umgebung_.tap_endet) umgebung_.tap_endet();
  } catch (...) {
  }
}

void GlobalHotkeys::taps_abwarten() {
  std::vector<Tap> taps;
  {
    std::lock_guard guard(taps_sperre_);
    taps = std::move(taps_);
  }
  taps.clear();
}

}  // namespace quorvel::hotkeys
