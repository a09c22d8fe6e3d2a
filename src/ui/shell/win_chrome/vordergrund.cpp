#include "ui/shell/win_chrome/vordergrund.h"

#include "ui/shell/win_chrome/bindung.h"

// Windows grants the foreground to the process the user touched last. The
// ladder's later rungs run only when it refused the earlier ones. Nothing
// here goes through a window style or a Qt flag: two stays-on-top flag
// changes rewrite the whole style and drop the styles a frameless window
// needs, while SetWindowPos lifts it the same way and leaves the style be.
namespace quorvel::ui_qml::win_chrome {

namespace {

// How long the foreground window's thread may take before we leave its
// input alone: attaching to a hung thread hangs ours with it.
constexpr std::uint32_t PROBE_MS = 50;

std::function<FokusApi()>& quelle() {
  static std::function<FokusApi()> q;
  return q;
}

FokusApi aus_der_plattform() {
  auto u = bindung::user32();
  FokusApi f;
  f.is_window = [u](Hwnd h) { return u->is_window(h).value; };
  f.is_iconic = [u](Hwnd h) { return u->is_iconic(h).value; };
  f.show_window = [u](Hwnd h, std::int32_t cmd) { return u->show_window(h, cmd).value; };
  f.ex_style = [u](Hwnd h) { return u->get_window_long_ptr(h, platform::GWL_EXSTYLE).value; };
  f.set_window_pos = [u](Hwnd h, Hwnd nach, std::uint32_t flags) {
    return u->set_window_pos(h, nach, 0, 0, 0, 0, flags).value;
  };
  f.set_foreground_window = [u](Hwnd h) { return u->set_foreground_window(h).value; };
  f.get_foreground_window = [u] { return u->get_foreground_window().value; };
  f.get_window_thread_id = [u](Hwnd h) { return u->get_window_thread_id(h).value; };
  f.antwortet = [u](Hwnd h) {
    std::uintptr_t antwort = 0;
    return u->send_message_timeout(h, platform::WM_NULL, 0, 0, platform::SMTO_ABORTIFHUNG | platform::SMTO_BLOCK,
                                   PROBE_MS, &antwort)
               .value != 0;
  };
  f.attach_thread_input = [u](platform::Tid a, platform::Tid b, bool an) {
    return u->attach_thread_input(a, b, an).value;
  };
  f.bring_window_to_top = [u](Hwnd h) { return u->bring_window_to_top(h).value; };
  f.allow_set_foreground_window = [u](std::uint32_t pid) { return u->allow_set_foreground_window(pid).value; };
  f.flash_window_ex = [u](const platform::FLASHWINFO& info) { return u->flash_window_ex(info).value; };
  f.get_current_thread_id = [u] { return u->get_current_thread_id(); };
  return f;
}

// Joins our input to the foreground thread's for the two calls that bring
// the window up, and always parts again: a leftover attachment would couple
// the input of two programs.
void fokus_ankoppeln(const FokusApi& f, Hwnd hwnd) {
  const Hwnd vorne = f.get_foreground_window();
  const platform::Tid fremd = vorne ? f.get_window_thread_id(vorne) : 0;
  const platform::Tid eigen = f.get_current_thread_id();
  bool gekoppelt = false;
  struct Trennen {
    const FokusApi& f;
    const bool& gekoppelt;
    platform::Tid eigen, fremd;
    ~Trennen() {
      if (!gekoppelt) return;
      try {
        f.attach_thread_input(eigen, fremd, false);
      } catch (...) {
      }
    }
  } trennen{f, gekoppelt, eigen, fremd};
  try {
    if (fremd != 0 && fremd != eigen && f.antwortet(vorne)) gekoppelt = f.attach_thread_input(eigen, fremd, true);
    f.bring_window_to_top(hwnd);
    f.set_foreground_window(hwnd);
  } catch (...) {
  }
}

// The last resort: caption and taskbar button flash until the user comes.
void taskleiste_blinken(const FokusApi& f, Hwnd hwnd) {
  try {
    f.flash_window_ex(platform::FLASHWINFO{sizeof(platform::FLASHWINFO), hwnd,
                                           platform::FLASHW_ALL | platform::FLASHW_TIMERNOFG, 0, 0});
  } catch (...) {
  }
}

}  // namespace

FokusApi fokus_api() { return quelle() ? quelle()() : aus_der_plattform(); }

void fokus_api_ersetzen(std::function<FokusApi()> q) { quelle() = std::move(q); }

bool vordergrund_erzwingen(Hwnd hwnd) noexcept {
  if (hwnd == 0) return false;
  try {
    const FokusApi f = fokus_api();
    if (!f.is_window(hwnd)) return false;
    if (f.is_iconic(hwnd)) f.show_window(hwnd, platform::SW_RESTORE);
    // Lifted through the topmost band and back to the first of the others;
    // a window that is topmost by itself is left there.
    if (!(f.ex_style(hwnd) & platform::WS_EX_TOPMOST)) {
      const std::uint32_t ruhig =
          platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE | platform::SWP_NOOWNERZORDER;
      f.set_window_pos(hwnd, platform::HWND_TOPMOST, ruhig);
      f.set_window_pos(hwnd, platform::HWND_NOTOPMOST, ruhig);
    }
    if (f.set_foreground_window(hwnd)) return true;
    fokus_ankoppeln(f, hwnd);
    if (f.get_foreground_window() != hwnd) taskleiste_blinken(f, hwnd);
    return true;
  } catch (...) {
    return false;
  }
}

bool vordergrund_freigeben() noexcept {
  try {
    return fokus_api().allow_set_foreground_window(platform::ASFW_ANY);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::ui_qml::win_chrome
