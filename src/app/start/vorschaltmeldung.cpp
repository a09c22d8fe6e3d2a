#include "app/start/vorschaltmeldung.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/anlauf/entscheidung.h"
#include "platform/gui_api.h"
#include "platform/known_folders.h"
#include "platform/named_event.h"
#include "platform/process.h"
#include "platform/starter_window.h"

namespace quorvel::start::vorschaltmeldung {
namespace {

struct Stand {
  std::mutex mutex;
  bool gelesen = false;
  std::uintptr_t hwnd = 0;
  int hoechste = -1;
  // Held until the process ends, never closed: the starter may set it late.
  std::optional<platform::Handle> uebergabe_griff;
};

Stand& stand() {
  static Stand s;
  return s;
}

void _schicken(std::uint32_t nachricht, std::uintptr_t wert, std::intptr_t dazu = 0) noexcept {
  try {
    const auto hwnd = _fenster();
    if (hwnd) (void)platform::PostMessageW(*hwnd, nachricht, wert, dazu);
  } catch (...) {
  }
}

void ende_melden(std::intptr_t art) noexcept {
  if (!aktiv()) return;
  {
    std::lock_guard lock(stand().mutex);
    stand().hoechste = 100;
  }
  _schicken(_WM_APP_MARKE, 100);
  _schicken(_WM_APP_FERTIG, 0, art);
}

}  // namespace

bool aktiv() noexcept { return _fenster().has_value(); }

std::string ereignis_name(std::uint64_t pid) { return "Local\\QuorvelUebergabe-" + std::to_string(pid); }

std::optional<std::uintptr_t> _fenster() noexcept {
  try {
    Stand& s = stand();
    std::lock_guard lock(s.mutex);
    if (!s.gelesen) {
      s.hwnd = anlauf::als_handle(platform::raw_environment_variable(UMGEBUNG).value_or(""));
      s.gelesen = true;
    }
    if (s.hwnd == 0) return std::nullopt;
    return s.hwnd;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<int> ganze_marke(double prozent) noexcept {
  if (std::isnan(prozent)) return std::nullopt;
  if (std::isinf(prozent)) return prozent > 0 ? 100 : 0;
  return static_cast<int>(std::clamp(std::nearbyint(prozent), 0.0, 100.0));
}

void melde(double prozent) noexcept {
  if (!aktiv()) return;
  const auto marke = ganze_marke(prozent);
  if (!marke) return;
  {
    std::lock_guard lock(stand().mutex);
    if (*marke <= stand().hoechste) return;
    stand().hoechste = *marke;
  }
  _schicken(_WM_APP_MARKE, static_cast<std::uintptr_t>(*marke));
}

void status(int kennung) noexcept { _schicken(_WM_APP_STATUS, static_cast<std::uintptr_t>(kennung)); }

void fertig(bool fenster_steht) noexcept { ende_melden(fenster_steht ? FERTIG_MIT_FENSTER : FERTIG_OHNE_FENSTER); }

void fertig_wartend(std::uintptr_t ziel) noexcept {
  _schicken(WM_APP_ZIEL, ziel);
  ende_melden(FERTIG_WARTET);
}

void gezeigt() noexcept { _schicken(WM_APP_GEZEIGT, 0); }

bool uebergabe_vorbereiten() noexcept {
  try {
    if (!aktiv()) return false;
    const auto griff = platform::CreateEventW(ereignis_name(platform::current_process_id()), true, false);
    if (!griff.ok() || griff.value == 0) return false;
    std::lock_guard lock(stand().mutex);
    stand().uebergabe_griff = griff.value;
    return true;
  } catch (...) {
    return false;
  }
}

bool uebergabe_da() noexcept {
  try {
    if (const auto hwnd = _fenster(); hwnd && !platform::IsWindow(*hwnd)) return true;
  } catch (...) {
  }
  try {
    std::optional<platform::Handle> griff;
    {
      std::lock_guard lock(stand().mutex);
      griff = stand().uebergabe_griff;
    }
    if (!griff) return true;
    return platform::WaitForSingleObject(*griff, 0) == platform::WAIT_OBJECT_0;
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
  stand().uebergabe_griff.reset();
}

}  // namespace quorvel::start::vorschaltmeldung
