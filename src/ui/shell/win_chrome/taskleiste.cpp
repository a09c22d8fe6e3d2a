#include "ui/shell/win_chrome/bindung.h"

// An auto-hiding taskbar slides in only while the window in front does not
// cover its whole monitor: the shell takes such a window for a fullscreen
// program. A maximised window on such a monitor gets the whole monitor as
// its work area, so it gives up one pixel at the taskbar's edge.
namespace quorvel::ui_qml::win_chrome {
using bindung::bewacht;
using bindung::user32;

namespace {

platform::APPBARDATA anfrage() {
  platform::APPBARDATA daten{};
  daten.cbSize = sizeof(daten);
  return daten;
}

}  // namespace

Ltrb ltrb(const Rechteck& xywh) noexcept { return {xywh[0], xywh[1], xywh[0] + xywh[2], xywh[1] + xywh[3]}; }

bool deckt_den_schirm(const Ltrb& rect, const Ltrb& schirm) noexcept {
  return rect[0] <= schirm[0] && rect[1] <= schirm[1] && rect[2] >= schirm[2] && rect[3] >= schirm[3];
}

Ltrb taskleisten_luft(const Ltrb& rect, const Ltrb& schirm, std::optional<std::uint32_t> kante) noexcept {
  // The shell's own test gates it, so a second application takes no second
  // pixel and a rectangle on another monitor stays as it is.
  if (!kante || !deckt_den_schirm(rect, schirm)) return rect;
  Ltrb r = rect;
  switch (*kante) {
    case platform::ABE_LEFT: r[0] = schirm[0] + TASKLEISTEN_LUFT; break;
    case platform::ABE_TOP: r[1] = schirm[1] + TASKLEISTEN_LUFT; break;
    case platform::ABE_RIGHT: r[2] = schirm[2] - TASKLEISTEN_LUFT; break;
    case platform::ABE_BOTTOM: r[3] = schirm[3] - TASKLEISTEN_LUFT; break;
    default: break;
  }
  return r;
}

bool taskleiste_versteckt_sich() noexcept {
  return bewacht(false, [] {
    platform::APPBARDATA daten = anfrage();
    const auto zustand = user32()->sh_app_bar_message(platform::ABM_GETSTATE, daten);
    return (zustand.value & platform::ABS_AUTOHIDE) != 0;
  });
}

std::optional<std::uint32_t> versteckte_taskleiste(Hwnd hwnd) noexcept {
  if (hwnd == 0 || !taskleiste_versteckt_sich()) return std::nullopt;
  return bewacht(std::optional<std::uint32_t>(), [&]() -> std::optional<std::uint32_t> {
    auto u = user32();
    const auto monitor = u->monitor_from_window(hwnd, platform::MONITOR_DEFAULTTONEAREST);
    const auto info = u->get_monitor_info(monitor.value);
    if (!info.ok()) return std::nullopt;
    // Asked per edge of this monitor: with two monitors the hidden bar may
    // lie on one only, and not necessarily at the bottom.
    for (std::uint32_t kante : {platform::ABE_BOTTOM, platform::ABE_TOP, platform::ABE_LEFT, platform::ABE_RIGHT}) {
      platform::APPBARDATA daten = anfrage();
      daten.uEdge = kante;
      daten.rc = info.value.rcMonitor;
      if (u->sh_app_bar_message(platform::ABM_GETAUTOHIDEBAREX, daten).value != 0) return kante;
    }
    return std::nullopt;
  });
}

}  // namespace quorvel::ui_qml::win_chrome
