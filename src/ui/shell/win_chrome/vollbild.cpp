#include "ui/shell/win_chrome/vollbild.h"

#include <algorithm>
#include <map>
#include <set>

#include "ui/shell/win_chrome/bindung.h"

// Fullscreen is ours, not Qt's and not a style: a restored window laid
// exactly over its whole monitor. Its memory keeps the way back per handle.
// A rectangle lies while Windows is still moving a window (restoring from
// the taskbar, IsIconic is already false while the rectangle is still the
// taskbar button's), so the cheap query may only presume; the quiet
// re-check, which runs after every sent message of a move, alone ends a
// fullscreen for good, follows a changed monitor and takes a wrong
// presumption back. Interface thread only.
namespace quorvel::ui_qml::win_chrome {
using bindung::als_rechteck;
using bindung::bewacht;
using bindung::user32;

namespace {

std::map<Hwnd, VollbildEintrag>& lagen() {
  static std::map<Hwnd, VollbildEintrag> lage;
  return lage;
}

// The windows we are moving into fullscreen or after their monitor right
// now: the messages of that move must not judge a half-moved rectangle.
std::set<Hwnd>& im_wechsel() {
  static std::set<Hwnd> wechsel;
  return wechsel;
}

VollbildEintrag* eintrag(Hwnd hwnd) {
  auto it = lagen().find(hwnd);
  return it == lagen().end() ? nullptr : &it->second;
}

std::optional<Rechteck> monitor_feld(Hwnd hwnd, bool arbeitsflaeche) noexcept {
  return bewacht(std::optional<Rechteck>(), [&]() -> std::optional<Rechteck> {
    auto u = user32();
    const auto monitor = u->monitor_from_window(hwnd, platform::MONITOR_DEFAULTTONEAREST);
    const auto info = u->get_monitor_info(monitor.value);
    if (!info.ok()) return std::nullopt;
    return als_rechteck(arbeitsflaeche ? info.value.rcWork : info.value.rcMonitor);
  });
}

Rechteck fensterrechteck(platform::ChromeApi& u, Hwnd hwnd) { return als_rechteck(u.get_window_rect(hwnd).value); }

void ueber_den_schirm(platform::ChromeApi& u, Hwnd hwnd, const Rechteck& schirm) {
  u.set_window_pos(hwnd, platform::HWND_TOP, schirm[0], schirm[1], schirm[2], schirm[3],
                   platform::SWP_NOOWNERZORDER | platform::SWP_FRAMECHANGED);
}

}  // namespace

std::optional<VollbildEintrag> vollbild_eintrag(Hwnd hwnd) {
  const VollbildEintrag* e = eintrag(hwnd);
  return e ? std::optional(*e) : std::nullopt;
}

void vollbild_vergessen() {
  lagen().clear();
  im_wechsel().clear();
}

bool ecken_setzen(Hwnd hwnd, bool rund) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] {
    // Windows 10 does not know the attribute and says so; there are simply
    // no round corners there.
    user32()->dwm_set_window_attribute(hwnd, platform::DWMWA_WINDOW_CORNER_PREFERENCE,
                                       rund ? platform::DWMWCP_ROUND : platform::DWMWCP_DONOTROUND);
    return true;
  });
}

bool rahmen_setzen(Hwnd hwnd) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] {
    // One pixel of frame reaching into the content is enough for DWM to draw
    // its drop shadow around the frameless window.
    user32()->dwm_extend_frame_into_client_area(hwnd, platform::MARGINS{0, 0, 1, 0});
    ecken_setzen(hwnd, true);
    return true;
  });
}

std::optional<Rechteck> bildschirm_rect(Hwnd hwnd) noexcept {
  if (hwnd == 0) return std::nullopt;
  return monitor_feld(hwnd, false);
}

std::optional<Rechteck> arbeitsflaeche_fuer(Hwnd hwnd) noexcept { return monitor_feld(hwnd, true); }

std::vector<Rechteck> schirme() noexcept {
  return bewacht(std::vector<Rechteck>(), [] {
    std::vector<Rechteck> liste;
    const auto ok = user32()->enum_display_monitors([&](platform::Handle, const platform::RECT& r) {
      liste.push_back(als_rechteck(r));
      return true;
    });
    return ok.ok() && ok.value ? liste : std::vector<Rechteck>();
  });
}

bool schirm_ist_fort(const std::optional<Rechteck>& schirm) noexcept {
  if (!schirm) return false;
  const std::vector<Rechteck> liste = schirme();
  if (liste.empty()) return false;
  return std::find(liste.begin(), liste.end(), *schirm) == liste.end();
}

bool ist_vollbild(Hwnd hwnd) noexcept {
  VollbildEintrag* e = eintrag(hwnd);
  if (!e || !e->aktiv) return false;
  if (im_wechsel().count(hwnd)) return true;
  return bewacht(false, [&] {
    auto u = user32();
    if (u->is_iconic(hwnd).value) return true;  // its entry is its way back
    if (u->is_zoomed(hwnd).value) {
      e->aktiv = false;
      e->verlassen = true;
      return false;
    }
    const auto schirm = bildschirm_rect(hwnd);
    const Rechteck fenster = fensterrechteck(*u, hwnd);
    if (schirm && *schirm == fenster) {
      e->schirm = schirm;
      return true;
    }
    // The monitor may have changed under a window not followed yet.
    if (e->schirm && *e->schirm == fenster) return true;
    e->aktiv = false;  // a presumption: the way back and the verdict stay
    return false;
  });
}

bool vollbild_ein(Hwnd hwnd) noexcept {
  if (hwnd == 0) return false;
  try {
    auto u = user32();
    platform::WINDOWPLACEMENT jetzt{};
    jetzt.length = sizeof(jetzt);
    u->get_window_placement(hwnd, jetzt);
    std::vector<Hwnd> tot;
    for (const auto& [h, _] : lagen()) {
      if (!u->is_window(h).value) tot.push_back(h);
    }
    for (Hwnd h : tot) lagen().erase(h);
    // The first way back wins: entered again, it would be the screen-sized
    // placement of the fullscreen window itself.
    const VollbildEintrag* alt = eintrag(hwnd);
    lagen()[hwnd] = VollbildEintrag{alt ? alt->lage : jetzt, true, false, std::nullopt, std::nullopt};
    im_wechsel().insert(hwnd);
    // Read before this restore, the way back of a maximised window is the
    // maximised one.
    if (ist_maximiert(hwnd)) u->show_window(hwnd, platform::SW_RESTORE);
    const auto schirm = bildschirm_rect(hwnd);
    if (!schirm) {
      if (VollbildEintrag* e = eintrag(hwnd)) e->aktiv = false;
      im_wechsel().erase(hwnd);
      return false;
    }
    // A round corner would let the desktop show at the monitor's corners.
    ecken_setzen(hwnd, false);
    ueber_den_schirm(*u, hwnd, *schirm);
    if (VollbildEintrag* e = eintrag(hwnd)) e->schirm = schirm;
    im_wechsel().erase(hwnd);
    return true;
  } catch (...) {
    im_wechsel().erase(hwnd);
    if (VollbildEintrag* e = eintrag(hwnd)) {
      e->aktiv = false;
      e->verlassen = true;
    }
    return false;
  }
}

bool vollbild_aus(Hwnd hwnd) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] {
    ecken_setzen(hwnd, true);
    std::optional<platform::WINDOWPLACEMENT> lage;
    if (VollbildEintrag* e = eintrag(hwnd)) lage = e->lage;
    lagen().erase(hwnd);
    auto u = user32();
    // SetWindowPlacement itself brings a placement lying wholly off-screen
    // onto a visible monitor.
    if (lage) {
      u->set_window_placement(hwnd, *lage);
    } else {
      u->show_window(hwnd, platform::SW_RESTORE);
    }
    return true;
  });
}

bool vollbild_umschalten(Hwnd hwnd) noexcept { return ist_vollbild(hwnd) ? vollbild_aus(hwnd) : vollbild_ein(hwnd); }

bool vollbild_nachpruefen(Hwnd hwnd) noexcept {
  VollbildEintrag* e = eintrag(hwnd);
  if (!e || e->verlassen || im_wechsel().count(hwnd)) return false;
  return bewacht(false, [&] {
    auto u = user32();
    if (u->is_iconic(hwnd).value) return false;
    const bool vorher = e->aktiv;
    if (u->is_zoomed(hwnd).value) {
      e->aktiv = false;
      e->verlassen = true;
      return vorher;
    }
    const auto schirm = bildschirm_rect(hwnd);
    if (!schirm) return false;
    const Rechteck fenster = fensterrechteck(*u, hwnd);
    if (fenster == *schirm) {
      e->schirmereignis.reset();
      e->aktiv = true;
      e->schirm = schirm;
      return !vorher;
    }
    // Unmoved, but the screen under it changed: follow it. Qt lays a window
    // onto the rectangle Windows proposed after a DPI change, undoing a
    // follow made on the event, so this look follows again.
    bool gefolgt = e->schirm && *e->schirm == fenster;
    if (!gefolgt) {
      gefolgt = e->schirmereignis.value_or(false);
      e->schirmereignis.reset();
    }
    if (!gefolgt) gefolgt = schirm_ist_fort(e->schirm);
    if (gefolgt) {
      e->aktiv = true;
      vollbild_nachfuehren(hwnd);
      return true;
    }
    e->aktiv = false;
    e->verlassen = true;
    return vorher;
  });
}

bool vollbild_nachfuehren(Hwnd hwnd) noexcept {
  const VollbildEintrag* e = eintrag(hwnd);
  if (!e || e->verlassen) return false;
  try {
    auto u = user32();
    if (u->is_iconic(hwnd).value || u->is_zoomed(hwnd).value) return false;
    const auto schirm = bildschirm_rect(hwnd);
    if (!schirm) return false;
    const bool steht = fensterrechteck(*u, hwnd) == *schirm;
    if (!steht) {
      im_wechsel().insert(hwnd);
      ueber_den_schirm(*u, hwnd, *schirm);
    }
    if (VollbildEintrag* jetzt = eintrag(hwnd)) {
      jetzt->aktiv = true;
      jetzt->schirm = schirm;
    }
    im_wechsel().erase(hwnd);
    return !steht;
  } catch (...) {
    im_wechsel().erase(hwnd);
    return false;
  }
}

bool vollbild_schirm_wechselte(Hwnd hwnd) noexcept {
  VollbildEintrag* e = eintrag(hwnd);
  if (!e || e->verlassen) return false;
  e->schirmereignis = true;
  return true;
}

bool vollbild_lage_uebernehmen(Hwnd alt_hwnd, Hwnd neu_hwnd) noexcept {
  if (alt_hwnd == 0 || neu_hwnd == 0) return false;
  const VollbildEintrag* alt = eintrag(alt_hwnd);
  if (!alt) return false;
  const platform::WINDOWPLACEMENT lage = alt->lage;
  lagen().erase(alt_hwnd);
  lagen()[neu_hwnd] = VollbildEintrag{lage, false, false, std::nullopt, std::nullopt};
  return true;
}

}  // namespace quorvel::ui_qml::win_chrome
