#include "overlays/zielrahmen/dauer.h"

#include <cmath>
#include <utility>

#include "overlays/zielrahmen/dauer_faden.h"
#include "overlays/zielrahmen/faeden.h"
#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/schalter.h"
#include "overlays/zielrahmen/takt.h"
#include "overlays/zielrahmen/ziel.h"
#include "overlays/zielrahmen/zustand.h"
#include "platform/gui_api.h"

namespace quorvel::zielrahmen {
namespace {

using intern::modul;

void takt_wecken() {
  auto& m = modul();
  std::shared_ptr<intern::RahmenTakt> takt;
  {
    std::lock_guard guard(m.takt_lock);
    takt = m.dauer_takt;
  }
  if (takt) takt->wecken();
}

}  // namespace

bool dauer_start(std::optional<platform::Hwnd> hwnd) noexcept {
  auto& m = modul();
  bool gestartet = false;
  try {
    if (!hwnd || !*hwnd || !zielrahmen_an() || !intern::darf_zeigen()) return false;
    if (!platform::gui_api()) {
      intern::log("Dauerrahmen: kein Fenstersystem, kein Rahmen");
      return false;
    }
    const std::string akzent = safe_accent(intern::akzent_aus_config());
    const bool reduziert = intern::reduzierte_bewegung();
    bool anderes_ziel = false;
    {
      // Tested and set in one step, so two starts never make two frames.
      std::lock_guard guard(m.dauer_lock);
      if (m.dauer_aktiv) {
        anderes_ziel = m.dauer_ziel_hwnd != *hwnd;
        m.dauer_ziel_hwnd = *hwnd;
        // A frame fading out reads no target any more; it starts this
        // dictation's frame itself once it is gone.
        if (m.dauer_stop_event) m.dauer_neustart = intern::Neustart{akzent, reduziert};
      } else {
        m.dauer_ziel_hwnd = *hwnd;
        m.dauer_neustart.reset();
        m.dauer_stop_event = false;
        m.dauer_aktiv = true;
        gestartet = true;
      }
    }
    if (!gestartet) {
      if (anderes_ziel) takt_wecken();
      return true;
    }
    intern::dauer_faden_starten(akzent, reduziert);
    return true;
  } catch (...) {
    // Only a flag this call set: a running frame stays counted.
    if (gestartet) m.dauer_aktiv = false;
    return false;
  }
}

void dauer_ziel(std::optional<platform::Hwnd> hwnd) noexcept {
  try {
    auto& m = modul();
    if (!hwnd || !*hwnd || !m.dauer_aktiv) return;
    {
      std::lock_guard guard(m.dauer_lock);
      if (m.dauer_ziel_hwnd == *hwnd) return;
      m.dauer_ziel_hwnd = *hwnd;
    }
    takt_wecken();
  } catch (...) {
  }
}

bool dauer_laeuft() noexcept { return modul().dauer_aktiv; }

void dauer_stop() noexcept {
  try {
    auto& m = modul();
    {
      // A restart asked for during the fade-out ends with this dictation too.
      std::lock_guard guard(m.dauer_lock);
      m.dauer_neustart.reset();
      m.dauer_stop_event = true;
    }
    takt_wecken();
  } catch (...) {
  }
}

bool beenden(std::chrono::milliseconds frist) noexcept {
  try {
    dauer_stop();
    return intern::faeden().beenden(frist);
  } catch (...) {
    return false;
  }
}

namespace intern {

double folgetermin(double termin, double intervall, double jetzt) {
  double k = std::trunc((jetzt - termin) / intervall) + 1;
  if (k < 1) k = 1;
  return termin + k * intervall;
}

void dauer_region_setzen(const Gdi32& gdi, const User32& u, Hwnd fenster, int w, int h, const Loch& loch) {
  const Handle rgn = gdi.CreateRoundRectRgn(0, 0, w + 1, h + 1, 0, 0);
  if (loch.x1 - loch.x0 >= 2 && loch.y1 - loch.y0 >= 2) {
    const Handle innen = gdi.CreateRoundRectRgn(loch.x0, loch.y0, loch.x1, loch.y1, 2 * loch.radius, 2 * loch.radius);
    gdi.CombineRgn(rgn, rgn, innen, platform::RGN_DIFF);
    gdi.DeleteObject(innen);
  }
  u.SetWindowRgn(fenster, rgn, false);
}

void dauer_faden_starten(const std::string& akzent, bool reduziert) {
  faeden().starten("zielrahmen-dauer", [akzent, reduziert] { DauerFaden(akzent, reduziert).laufen(); });
}

void dauer_abschliessen() noexcept {
  auto& m = modul();
  std::optional<Neustart> neu;
  {
    std::lock_guard guard(m.dauer_lock);
    neu = std::exchange(m.dauer_neustart, std::nullopt);
    // The next frame inherits the active flag, so no start slips in between.
    if (neu)
      m.dauer_stop_event = false;
    else
      m.dauer_aktiv = false;
  }
  if (!neu) return;
  try {
    dauer_faden_starten(neu->akzent, neu->reduziert);
  } catch (...) {
    m.dauer_aktiv = false;
    log("Dauerrahmen: Folgerahmen nicht gestartet");
  }
}

}  // namespace intern
}  // namespace quorvel::zielrahmen
