#include "ui/shell/win_chrome/bindung.h"

// Windows owns the minimised, maximised and normal state of a frameless
// window: read with IsZoomed and IsIconic, changed with ShowWindow, never
// through Qt's window state, which never learns of a Win+Up or a taskbar
// restore.
namespace quorvel::ui_qml::win_chrome {
using bindung::bewacht;
using bindung::user32;

namespace {

template <class F>
bool frage(Hwnd hwnd, F&& f) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] { return f(*user32()); });
}

// ShowWindow answers the previous visibility, not success: issuing the
// command is all there is to report.
bool zeige(Hwnd hwnd, std::int32_t befehl) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) {
    u.show_window(hwnd, befehl);
    return true;
  });
}

std::intptr_t stil_von(platform::ChromeApi& u, Hwnd hwnd) {
  return u.get_window_long_ptr(hwnd, platform::GWL_STYLE).value;
}

}  // namespace

bool ist_fenster(Hwnd hwnd) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) { return u.is_window(hwnd).value; });
}
bool ist_maximiert(Hwnd hwnd) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) { return u.is_zoomed(hwnd).value; });
}
bool ist_minimiert(Hwnd hwnd) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) { return u.is_iconic(hwnd).value; });
}
bool ist_sichtbar(Hwnd hwnd) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) { return u.is_window_visible(hwnd).value; });
}
bool minimieren(Hwnd hwnd) noexcept { return zeige(hwnd, platform::SW_MINIMIZE); }
bool maximieren(Hwnd hwnd) noexcept { return zeige(hwnd, platform::SW_MAXIMIZE); }
bool wiederherstellen(Hwnd hwnd) noexcept { return zeige(hwnd, platform::SW_RESTORE); }

bool stil_ergaenzen(Hwnd hwnd, std::intptr_t zusatz) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) {
    const std::intptr_t alt = stil_von(u, hwnd);
    if (alt == 0) return false;
    const std::intptr_t neu = alt | zusatz;
    if (neu == alt) return true;
    // A previous style of 0 is told from a failed write by the error code.
    const auto geschrieben = u.set_window_long_ptr(hwnd, platform::GWL_STYLE, neu);
    if (geschrieben.value == 0 && !geschrieben.ok()) return false;
    u.set_window_pos(hwnd, 0, 0, 0, 0, 0,
                     platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_NOZORDER |
                         platform::SWP_NOACTIVATE | platform::SWP_FRAMECHANGED);
    return true;
  });
}

bool stile_pruefen(Hwnd hwnd) noexcept {
  return frage(hwnd, [&](platform::ChromeApi& u) {
    const std::intptr_t stil = stil_von(u, hwnd);
    if (stil == 0 || stile_fehlen(stil) == 0) return false;
    return stil_ergaenzen(hwnd, PFLICHT_STILE);
  });
}

}  // namespace quorvel::ui_qml::win_chrome
