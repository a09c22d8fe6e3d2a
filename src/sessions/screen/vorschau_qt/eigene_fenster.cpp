#include "sessions/screen/vorschau_qt/eigene_fenster.h"

#include <QGuiApplication>
#include <QWindow>

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

#include "core/logging.h"
#include "platform/backend.h"
#include "platform/gui_api.h"
#include "platform/window_api.h"
#include "watch/qt/sichtbarkeit.h"

namespace quorvel::bildschirm_vorschau {
namespace {

logging::Channel& log() { return logging::get("ui_qml.bildschirm_vorschau"); }

std::optional<Rechteck> rechteck_von(std::uintptr_t h, platform::WindowApi& fenster, platform::GuiApi& gui) {
  if (h == 0 || !fenster.is_window(h).value || fenster.is_iconic(h).value) return std::nullopt;
  // On another virtual desktop; a state that cannot be read keeps it.
  std::uint32_t versteckt = 0;
  if (gui.dwm_cloaked(h, versteckt).value == 0 && versteckt != 0) return std::nullopt;
  if (sichtbarkeit::ist_verborgen(h)) return std::nullopt;
  platform::RECT r{};
  if (gui.dwm_extended_frame_bounds(h, r).value != 0) {
    const auto alt = gui.get_window_rect(h);
    if (!alt.ok()) return std::nullopt;
    r = alt.value;
  }
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return Rechteck{r.left, r.top, r.right, r.bottom};
}

}  // namespace

std::vector<Rechteck> fenster_rechtecke(const std::vector<std::uintptr_t>& handles, platform::WindowApi* fenster,
                                        platform::GuiApi* gui) {
  std::shared_ptr<platform::WindowApi> eigene_api;
  std::shared_ptr<platform::GuiApi> eigene_gui;
  if (!fenster) fenster = (eigene_api = platform::window_api()).get();
  if (!gui) gui = (eigene_gui = platform::gui_api()).get();
  std::vector<Rechteck> ergebnis;
  for (std::uintptr_t h : handles) {
    try {
      if (!fenster || !gui) throw std::runtime_error("kein Desktop");
      if (auto r = rechteck_von(h, *fenster, *gui)) ergebnis.push_back(*r);
    } catch (const std::exception& e) {
      log().debug("Fensterlage nicht lesbar: {}", e.what());
    }
  }
  return ergebnis;
}

std::vector<Rechteck> eigene_fenster() {
  std::vector<std::uintptr_t> handles;
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (!w || !w->isVisible()) continue;
    const auto art = w->visibility();
    if (art == QWindow::Minimized || art == QWindow::Hidden) continue;
    handles.push_back(static_cast<std::uintptr_t>(w->winId()));
  }
  return fenster_rechtecke(handles);
}

}  // namespace quorvel::bildschirm_vorschau

namespace quorvel::bildschirm_vorschau {

bool zeigt_eigenes_fenster(const std::vector<Punkt>& punkte, platform::GuiApi* gui, platform::WindowApi* fenster,
                           std::optional<std::uint32_t> pid) {
  std::shared_ptr<platform::WindowApi> eigene_api;
  std::shared_ptr<platform::GuiApi> eigene_gui;
  if (!fenster) fenster = (eigene_api = platform::window_api()).get();
  if (!gui) gui = (eigene_gui = platform::gui_api()).get();
  if (!fenster || !gui) throw std::runtime_error("kein Desktop");
  const std::uint32_t wir = pid.value_or(static_cast<std::uint32_t>(fenster->get_current_process_id()));
  for (const Punkt& p : punkte) {
    const auto treffer = gui->window_from_point(platform::POINT{p.x, p.y});
    if (!treffer.ok()) throw std::runtime_error("Fenster am Punkt nicht lesbar: " + treffer.error_text);
    if (treffer.value == 0) continue;
    const auto wurzel = gui->get_ancestor(treffer.value, platform::GA_ROOT);
    const platform::Hwnd oben = wurzel.ok() && wurzel.value ? wurzel.value : treffer.value;
    const auto besitzer = fenster->get_window_thread_process_id(oben);
    if (besitzer.ok() && static_cast<std::uint32_t>(besitzer.value.process) == wir) return true;
  }
  return false;
}

bool vorschau_verdeckt(std::uintptr_t handle, double x, double y, double breite, double hoehe, double dpr,
                       platform::GuiApi* gui, platform::WindowApi* fenster) {
  std::shared_ptr<platform::WindowApi> eigene_api;
  std::shared_ptr<platform::GuiApi> eigene_gui;
  if (!fenster) fenster = (eigene_api = platform::window_api()).get();
  if (!gui) gui = (eigene_gui = platform::gui_api()).get();
  if (!fenster || !gui) throw std::runtime_error("kein Desktop");
  if (handle == 0 || !fenster->is_window(handle).value) return false;
  if (fenster->is_iconic(handle).value) return true;
  if (!(breite >= 1) || !(hoehe >= 1)) return false;
  if (!(dpr > 0) || !std::isfinite(dpr)) dpr = 1.0;
  static constexpr double ANTEILE[] = {0.15, 0.5, 0.85};
  std::vector<Punkt> punkte;
  for (double fy : ANTEILE) {
    for (double fx : ANTEILE) {
      platform::POINT p{static_cast<std::int32_t>((x + breite * fx) * dpr), static_cast<std::int32_t>((y + hoehe * fy) * dpr)};
      // A point the window cannot convert stays as it is; the probe then
      // merely looks at the wrong place, it does not fail.
      gui->client_to_screen(handle, p);
      punkte.push_back({p.x, p.y});
    }
  }
  return !zeigt_eigenes_fenster(punkte, gui, fenster);
}

}  // namespace quorvel::bildschirm_vorschau
