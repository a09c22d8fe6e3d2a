#include "app/start/vorschaltmeldung.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/starter_window.h"

namespace quorvel::vorschaltmeldung {
namespace {

struct Stand {
  std::mutex mutex;
  bool gelesen = false;
  std::string fenster;
  int hoechste = -1;
  std::optional<std::filesystem::path> ereignis;
};

Stand& stand() {
  static Stand s;
  return s;
}

// Read once per process.
std::string fenster() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  if (!s.gelesen) {
    s.fenster = platform::raw_environment_variable(UMGEBUNG).value_or("");
    s.gelesen = true;
  }
  return s.fenster;
}

void senden(std::uint32_t nachricht, std::uint64_t wparam, std::int64_t lparam) noexcept {
  try {
    std::string ziel = fenster();
    if (!ziel.empty()) platform::PostMessageW(ziel, nachricht, wparam, lparam);
  } catch (...) {
  }
}

}  // namespace

int ganze_marke(double prozent) noexcept {
  if (!std::isfinite(prozent)) return prozent > 0 ? 100 : 0;
  return static_cast<int>(std::clamp(std::nearbyint(prozent), 0.0, 100.0));
}

bool aktiv() noexcept {
  try {
    return !fenster().empty();
  } catch (...) {
    return false;
  }
}

void melde(double prozent) noexcept {
  if (!aktiv()) return;
  int marke = ganze_marke(prozent);
  {
    std::lock_guard lock(stand().mutex);
    if (marke <= stand().hoechste) return;
    stand().hoechste = marke;
  }
  senden(MSG_MARKE, static_cast<std::uint64_t>(marke), 0);
}

void status(int text_nummer) noexcept {
  if (aktiv()) senden(MSG_STATUS, static_cast<std::uint64_t>(text_nummer), 0);
}

void fertig(bool fenster_steht) noexcept {
  if (!aktiv()) return;
  {
    std::lock_guard lock(stand().mutex);
    stand().hoechste = 100;
  }
  senden(MSG_MARKE, 100, 0);
  senden(MSG_FERTIG, 0, fenster_steht ? FERTIG_MIT_FENSTER : FERTIG_OHNE_FENSTER);
}

void fertig_wartend(std::uintptr_t ziel) noexcept {
  if (!aktiv()) return;
  {
    std::lock_guard lock(stand().mutex);
    stand().hoechste = 100;
  }
  senden(MSG_MARKE, 100, 0);
  senden(MSG_FERTIG, ziel, FERTIG_WARTET);
}

void gezeigt() noexcept { senden(MSG_GEZEIGT, 0, 0); }

bool uebergabe_vorbereiten() noexcept {
  try {
    std::string ziel = fenster();
    if (ziel.empty()) return false;
    auto ereignis = platform::CreateEventW(ziel, "Local\\QuorvelUebergabe-" +
                                                     std::to_string(platform::current_process_id()));
    if (!ereignis.ok()) return false;
    std::lock_guard lock(stand().mutex);
    stand().ereignis = ereignis.value;
    return true;
  } catch (...) {
    return false;
  }
}

bool uebergabe_da() noexcept {
  try {
    std::optional<std::filesystem::path> ereignis;
    {
      std::lock_guard lock(stand().mutex);
      ereignis = stand().ereignis;
    }
    if (!ereignis) return true;
    return platform::event_is_set(*ereignis) || !platform::IsWindow(fenster());
  } catch (...) {
    return true;
  }
}

int hoechste_marke() noexcept {
  std::lock_guard lock(stand().mutex);
  return stand().hoechste;
}

void neu_lesen() noexcept {
  std::lock_guard lock(stand().mutex);
  stand().gelesen = false;
  stand().hoechste = -1;
  stand().ereignis.reset();
}

}  // namespace quorvel::vorschaltmeldung
