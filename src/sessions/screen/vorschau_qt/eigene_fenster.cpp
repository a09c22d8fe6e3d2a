#include "sessions/screen/vorschau_qt/eigene_fenster.h"

#include <QGuiApplication>
#include <QWindow>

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
