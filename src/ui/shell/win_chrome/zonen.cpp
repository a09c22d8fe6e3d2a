#include "ui/shell/win_chrome/bindung.h"

// Where the pointer is, as Windows asks it of a frameless window, and the
// window menu. The zone and the menu tables are pure; Windows learns of the
// title bar, the grips and the maximise button only from these answers.
namespace quorvel::ui_qml::win_chrome {
using bindung::bewacht;
using bindung::user32;

namespace {

// Both ends inclusive, as a point on the border line still belongs to it.
bool trifft(const QRectF& r, double x, double y) {
  return r.x() <= x && x <= r.x() + r.width() && r.y() <= y && y <= r.y() + r.height();
}

constexpr std::uint32_t maske(std::uintptr_t wort) { return static_cast<std::uint32_t>(wort) & 0xFFF0; }

}  // namespace

std::intptr_t hittest_zone(int lx, int ly, int breite, int hoehe, double rand, double titelhoehe,
                           bool maximiert, const ZonenOptionen& o) {
  if (o.vollbild && !maximiert) return platform::HTCLIENT;
  const int bd = static_cast<int>(rand * o.dpr);
  const int ed = static_cast<int>(o.ecke.value_or(rand) * o.dpr);
  const int tb = static_cast<int>(titelhoehe * o.dpr);
  // A maximised window has no grips: it could be pulled apart at the screen edge.
  if (!maximiert) {
    if (lx < ed && ly < ed) return platform::HTTOPLEFT;
    if (lx >= breite - ed && ly < ed) return platform::HTTOPRIGHT;
    if (lx < ed && ly >= hoehe - ed) return platform::HTBOTTOMLEFT;
    if (lx >= breite - ed && ly >= hoehe - ed) return platform::HTBOTTOMRIGHT;
    if (lx < bd) return platform::HTLEFT;
    if (lx >= breite - bd) return platform::HTRIGHT;
    if (ly < bd) return platform::HTTOP;
    if (ly >= hoehe - bd) return platform::HTBOTTOM;
  }
  if (ly >= tb) return platform::HTCLIENT;
  const double x = lx / o.dpr;
  const double y = ly / o.dpr;
  // The button lies inside the excluded button row: tested after the
  // exclusions it would be content, and the snap layouts never appear.
  if (o.maxknopf && o.maxknopf->width() > 0 && o.maxknopf->height() > 0 && trifft(*o.maxknopf, x, y))
    return platform::HTMAXBUTTON;
  for (const QRectF& r : o.ausnahmen) {
    if (trifft(r, x, y)) return platform::HTCLIENT;
  }
  return platform::HTCAPTION;
}

std::vector<std::pair<std::uint32_t, bool>> systemmenue_eintraege(bool maximiert, bool vollbild) {
  // Windows greys nothing right for a window without a real title bar; in
  // fullscreen only the way out, Minimise and Close make sense.
  const bool fest = maximiert || vollbild;
  return {{platform::SC_RESTORE, fest},   {platform::SC_MOVE, !fest},    {platform::SC_SIZE, !fest},
          {platform::SC_MINIMIZE, true},  {platform::SC_MAXIMIZE, !fest}, {platform::SC_CLOSE, true}};
}

std::optional<Befehl> systemmenue_befehl(std::uintptr_t befehl, bool vollbild, bool minimiert) {
  // A minimised fullscreen window restores from the taskbar onto its normal
  // placement, which is the fullscreen one; nothing to block there.
  if (!vollbild || minimiert) return std::nullopt;
  switch (maske(befehl)) {
    case platform::SC_RESTORE: return Befehl::vollbild_aus;
    case platform::SC_MOVE:
    case platform::SC_SIZE:
    case platform::SC_MAXIMIZE: return Befehl::schlucken;
    default: return std::nullopt;
  }
}

std::optional<Geste> systemmenue_geste(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam) {
  if (nachricht == platform::WM_NCRBUTTONUP && wparam == static_cast<std::uintptr_t>(platform::HTCAPTION))
    return Geste::rechtsklick;
  if (nachricht == platform::WM_SYSKEYDOWN && wparam == platform::VK_SPACE) return Geste::tastatur;
  // The same Alt+Space once more in its other forms: left to Windows, they beep.
  if (nachricht == platform::WM_SYSCHAR && wparam == platform::VK_SPACE) return Geste::schlucken;
  if (nachricht == platform::WM_SYSCOMMAND && maske(wparam) == platform::SC_KEYMENU && lparam == platform::VK_SPACE)
    return Geste::schlucken;
  return std::nullopt;
}

bool systemmenue_zeigen(Hwnd hwnd, int x, int y) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] {
    auto u = user32();
    const auto menue = u->get_system_menu(hwnd, false);
    if (menue.value == 0) return false;
    for (const auto& [befehl, an] : systemmenue_eintraege(ist_maximiert(hwnd), ist_vollbild(hwnd)))
      u->enable_menu_item(menue.value, befehl, platform::MF_BYCOMMAND | (an ? platform::MF_ENABLED : platform::MF_GRAYED));
    u->set_menu_default_item(menue.value, platform::SC_CLOSE, false);
    u->set_foreground_window(hwnd);
    const auto gewaehlt = u->track_popup_menu(
        menue.value, platform::TPM_RETURNCMD | platform::TPM_RIGHTBUTTON | platform::TPM_LEFTALIGN | platform::TPM_TOPALIGN,
        x, y, hwnd);
    // Posted, as a native title bar sends it: it passes the filter, which
    // decides its fate in fullscreen.
    if (gewaehlt.value != 0)
      u->post_message(hwnd, platform::WM_SYSCOMMAND, static_cast<std::uintptr_t>(gewaehlt.value), 0);
    return true;
  });
}

bool maus_verfolgen(Hwnd hwnd) noexcept {
  if (hwnd == 0) return false;
  return bewacht(false, [&] {
    // TME_NONCLIENT is the point: for Windows the maximise button lies in
    // the frame, and without a request nothing follows the last hit test.
    platform::TRACKMOUSEEVENT anfrage{sizeof(platform::TRACKMOUSEEVENT), platform::TME_LEAVE | platform::TME_NONCLIENT,
                                      hwnd, 0};
    return user32()->track_mouse_event(anfrage).value;
  });
}

}  // namespace quorvel::ui_qml::win_chrome
