#include "platform/backend.h"

#include <mutex>

#include "platform/linux/core_audio.h"
#include "platform/sim/desktop.h"
#include "platform/sim/gui.h"
#include "platform/win32_text_clipboard.h"

namespace quorvel::platform {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<sim::Desktop> desktop;
  std::shared_ptr<TextClipboard> desktop_text;
  std::shared_ptr<TextClipboard> real_text;
  std::shared_ptr<WindowApi> real_windows;
  std::shared_ptr<InputApi> real_input;
  std::shared_ptr<GuiApi> real_gui;
};

Installed& installed() {
  static Installed state;
  return state;
}

// One facility of the installed desktop, else the real desktop's (null
// without either).
template <class Api, class Facility>
std::shared_ptr<Api> of_desktop(std::shared_ptr<Facility> (sim::Desktop::*facility)() const,
                                std::shared_ptr<Api> Installed::*real) {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  if (s.desktop) return ((*s.desktop).*facility)();
  return real ? s.*real : nullptr;
}

}  // namespace

std::shared_ptr<WindowApi> window_api() {
  return of_desktop(&sim::Desktop::windows, &Installed::real_windows);
}
std::shared_ptr<InputApi> input_api() {
  return of_desktop(&sim::Desktop::input, &Installed::real_input);
}
std::shared_ptr<ClipboardApi> clipboard_api() {
  return of_desktop<ClipboardApi>(&sim::Desktop::clipboard, nullptr);
}

std::shared_ptr<GuiApi> gui_api() {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  if (s.desktop) return s.desktop->gui();
  return s.real_gui;
}

std::shared_ptr<TextClipboard> text_clipboard() {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  return s.desktop ? s.desktop_text : s.real_text;
}

std::shared_ptr<Clock> clock() {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  if (s.desktop) return std::shared_ptr<Clock>(s.desktop->state(), s.desktop->state()->clock.get());
  return system_clock();
}

std::shared_ptr<com::ComApi> com_api() {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  if (s.desktop) return s.desktop->core_audio();
  return linux_audio::core_audio();
}

void use_simulated_desktop(std::shared_ptr<sim::Desktop> desktop) {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  s.desktop_text = desktop ? std::make_shared<Win32TextClipboard>(desktop->clipboard(),
                                                                 desktop->windows())
                           : nullptr;
  s.desktop = std::move(desktop);
}

std::shared_ptr<sim::Desktop> simulated_desktop() {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  return s.desktop;
}

void register_real_text_clipboard(std::shared_ptr<TextClipboard> clipboard) {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  s.real_text = std::move(clipboard);
}

void register_real_desktop(std::shared_ptr<WindowApi> windows, std::shared_ptr<InputApi> input) {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  s.real_windows = std::move(windows);
  s.real_input = std::move(input);
}

void register_real_gui(std::shared_ptr<GuiApi> gui) {
  auto& s = installed();
  std::lock_guard guard(s.mutex);
  s.real_gui = std::move(gui);
}

SimulatedDesktopScope::SimulatedDesktopScope(std::shared_ptr<sim::Desktop> desktop)
    : previous_(simulated_desktop()) {
  use_simulated_desktop(std::move(desktop));
}

SimulatedDesktopScope::~SimulatedDesktopScope() { use_simulated_desktop(previous_); }

}  // namespace quorvel::platform
