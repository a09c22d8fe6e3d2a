#pragma once

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractNativeEventFilter;
class QCoreApplication;
class QWindow;

// The native chrome of the frameless windows, as far as the shell calls it.
// Until the chrome itself stands, every operation goes through a set of
// bindings whose defaults answer as a platform without native windows does
// (no window, nothing done, no filter); the simulated desktop and tests bind
// their own. No operation raises: a failing binding answers false or none.
namespace quorvel::ui_qml::win_chrome {

using Hwnd = std::uintptr_t;

// The logical rectangles of the title bar that stay clickable.
using Ausnahmen = std::function<std::vector<QRectF>()>;

struct InstallOptionen {
  int titlebar = 44;
  int border = 6;
  int ecke = 10;
  std::function<void()> on_state;
  std::function<std::optional<QRectF>()> get_maxbutton;
  std::function<void(bool)> on_hover;
  std::function<void()> on_maxclick;
};

// The event filter of one window; removing it from the application is the
// holder's matter, destroying it uninstalls nothing by itself.
using Filter = std::shared_ptr<QAbstractNativeEventFilter>;

struct Bindungen {
  std::function<bool(Hwnd)> ist_fenster;
  std::function<bool(Hwnd)> stile_pruefen;
  std::function<bool(Hwnd)> ist_maximiert;
  std::function<bool(Hwnd)> ist_minimiert;
  std::function<bool(Hwnd)> ist_vollbild;
  std::function<bool(Hwnd)> maximieren;
  std::function<bool(Hwnd)> minimieren;
  std::function<bool(Hwnd)> wiederherstellen;
  std::function<bool(Hwnd)> vollbild_umschalten;
  std::function<bool(Hwnd)> vordergrund_erzwingen;
  std::function<Filter(QCoreApplication&, QWindow&, Ausnahmen, const InstallOptionen&)> install;
};

// Replaces the bindings (empty members keep the platform's answer); an
// empty set restores the defaults. Interface thread.
void binden(Bindungen bindungen);

bool ist_fenster(Hwnd hwnd) noexcept;
bool stile_pruefen(Hwnd hwnd) noexcept;
bool ist_maximiert(Hwnd hwnd) noexcept;
bool ist_minimiert(Hwnd hwnd) noexcept;
bool ist_vollbild(Hwnd hwnd) noexcept;
bool maximieren(Hwnd hwnd) noexcept;
bool minimieren(Hwnd hwnd) noexcept;
bool wiederherstellen(Hwnd hwnd) noexcept;
bool vollbild_umschalten(Hwnd hwnd) noexcept;
bool vordergrund_erzwingen(Hwnd hwnd) noexcept;
// None where no native filter can be had (this platform's real run).
Filter install(QCoreApplication& app, QWindow& fenster, Ausnahmen ausnahmen, const InstallOptionen& optionen) noexcept;

}  // namespace quorvel::ui_qml::win_chrome
