#include "overlays/zielrahmen/ziel.h"

#include "core/schreibsperre.h"
#include "platform/backend.h"

namespace quorvel::zielrahmen {
namespace {

constexpr std::uint32_t SWP_OBEN = platform::SWP_NOACTIVATE | platform::SWP_NOMOVE | platform::SWP_NOSIZE;

Rechteck aus(const RECT& r) { return Rechteck{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

template <class T>
void setzen(std::shared_ptr<const T>& feld, T wert) {
  auto neu = std::make_shared<const T>(std::move(wert));
  auto& m = intern::modul();
  std::lock_guard guard(m.anschluss_lock);
  feld = std::move(neu);
}

}  // namespace

std::optional<Rechteck> sichtbares_rechteck(Hwnd hwnd) noexcept {
  if (!hwnd) return std::nullopt;
  try {
    const auto g = platform::gui_api();
    if (!g) return std::nullopt;
    // Since Windows 10 the window rectangle includes invisible resize
    // borders; the frame bounds are the edge the user sees.
    RECT r{0, 0, 0, 0};
    if (g->dwm_extended_frame_bounds(hwnd, r).value == 0 && r.right > r.left && r.bottom > r.top)
      return aus(r);
    const auto fallback = g->get_window_rect(hwnd);
    if (!fallback.ok()) return std::nullopt;
    return aus(fallback.value);
  } catch (...) {
    return std::nullopt;
  }
}

void setze_zielpruefung(Zielpruefung pruefung) {
  setzen(intern::modul().zielpruefung, std::move(pruefung));
}

void setze_arbeitsflaeche_ersatz(ArbeitsflaecheErsatz ersatz) {
  setzen(intern::modul().arbeitsflaeche_ersatz, std::move(ersatz));
}

namespace intern {

bool taugt_als_ziel(Hwnd hwnd) noexcept {
  if (!hwnd) return false;
  // The injector's own tests, so frame and injector never disagree about a
  // target; in doubt the window is one.
  try {
    const auto p = modul().lesen(modul().zielpruefung);
    if (!p) return true;
    // A minimised window's rectangle is its taskbar button.
    if (p->fenster_minimiert && p->fenster_minimiert(hwnd)) return false;
    if (p->ist_eigenes_fenster && p->ist_eigenes_fenster(hwnd))
      return !p->eigenes_eingabefeld_fokussiert || p->eigenes_eingabefeld_fokussiert(hwnd);
    return true;
  } catch (...) {
    return true;
  }
}

bool oben_halten(const User32& u, Hwnd fenster) noexcept {
  try {
    return u.SetWindowPos(fenster, platform::HWND_TOPMOST, 0, 0, 0, 0, SWP_OBEN);
  } catch (...) {
    return false;
  }
}

std::optional<Rechteck> arbeitsflaeche_nativ(Hwnd hwnd) {
  const User32& u = user32();
  const Handle monitor = u.MonitorFromWindow(hwnd, platform::MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(MONITORINFO);
  if (!u.GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return aus(info.rcWork);
}

std::optional<Rechteck> arbeitsflaeche(Hwnd hwnd) noexcept {
  try {
    // The native answer stands, none included; only a failure asks further.
    if (hwnd) return arbeitsflaeche_nativ(hwnd);
  } catch (...) {
  }
  try {
    const auto ersatz = modul().lesen(modul().arbeitsflaeche_ersatz);
    return ersatz && *ersatz ? (*ersatz)(hwnd) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

bool echte_app() noexcept {
  // The write lock arms itself in every run that is not the real
  // application, so its answer is the one to keep.
  try {
    return !schreibsperre::ist_scharf();
  } catch (...) {
    return false;
  }
}

bool darf_zeigen() noexcept {
  const int tor = modul().anzeige_tor.load();
  return tor < 0 ? echte_app() : tor == 1;
}

void setze_anzeige_tor(std::optional<bool> offen) { modul().anzeige_tor = offen ? int{*offen} : -1; }

}  // namespace intern
}  // namespace quorvel::zielrahmen
