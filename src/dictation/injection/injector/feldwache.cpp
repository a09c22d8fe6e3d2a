#include "dictation/injection/injector/feldwache.h"

#include <atomic>
#include <memory>

#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

constexpr int FRAGERUNDEN = 3;

std::atomic<std::shared_ptr<const Passwortfrage>>& frageslot() {
  static std::atomic<std::shared_ptr<const Passwortfrage>> frage;
  return frage;
}

// The control found harmless last, for one delivery of this thread.
struct Bindung {
  bool an = false;
  std::weak_ptr<Zustellbilanz> lieferung;
  bool gebunden = false;
  bool gestoppt = false;
  std::optional<Hwnd> vorn;
  Hwnd fokus = 0;
};

Bindung& bindung() {
  thread_local Bindung b;
  return b;
}

Bindung& dieser_lieferung() {
  auto& b = bindung();
  // A weak reference, so a later balance at the same address is never
  // taken for this delivery's.
  const auto jetzt = _bilanz();
  if (b.lieferung.lock() != jetzt) {
    const bool an = b.an;
    b = Bindung{};
    b.an = an;
    b.lieferung = jetzt;
  }
  return b;
}

// The focused control of the window in front, from the window's input
// thread: asked of Windows, never of the target.
Hwnd fokus_von(std::optional<Hwnd> vorn) {
  auto windows = platform::window_api();
  if (!vorn || !windows) return 0;
  const auto owner = windows->get_window_thread_process_id(*vorn);
  if (!owner.value.thread) return 0;
  platform::GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!windows->get_gui_thread_info(owner.value.thread, info).value) return 0;
  return info.hwndFocus;
}

bool ist_passwortfeld() {
  const auto frage = frageslot().load();
  try {
    // Nothing registered is no reason to type into a password field: the
    // guard itself answers then.
    return frage ? (*frage)() : inject_guard::is_password_field_focused();
  } catch (...) {
    return false;
  }
}

}  // namespace

void setze_passwortfeld_frage(Passwortfrage frage) {
  frageslot().store(frage ? std::make_shared<const Passwortfrage>(std::move(frage)) : nullptr);
}

PasswortfeldGestoppt::PasswortfeldGestoppt()
    : std::runtime_error("Passwortfeld im Ziel, die Ausgabe ist angehalten") {}

Feldwache::Feldwache(bool an) : vorher_(bindung().an) { bindung().an = an; }
Feldwache::~Feldwache() { bindung().an = vorher_; }

void _vor_textsendung() {
  auto& b = dieser_lieferung();
  if (!b.an) return;
  if (b.gestoppt) throw PasswortfeldGestoppt();
  auto vorn = _vordergrund_hwnd();
  Hwnd fokus = fokus_von(vorn);
  if (b.gebunden && b.vorn == vorn && b.fokus == fokus) return;
  // The answer holds for the control the guard examined: when the focus
  // moved while it asked, it is asked again about the new one, and a focus
  // that keeps moving binds nothing, so the next send asks again.
  for (int runde = 1;; ++runde) {
    if (ist_passwortfeld()) {
      b.gestoppt = true;
      protokoll_zeile(
          "PASSWORTFELD vor dem Senden: das Eingabefeld im Ziel ist ein Passwortfeld, diese "
          "Zustellung gibt nichts mehr aus");
      throw PasswortfeldGestoppt();
    }
    const auto vorn_danach = _vordergrund_hwnd();
    const Hwnd fokus_danach = fokus_von(vorn_danach);
    if (vorn_danach == vorn && fokus_danach == fokus) break;
    vorn = vorn_danach;
    fokus = fokus_danach;
    if (runde == FRAGERUNDEN) {
      b.gebunden = false;
      return;
    }
  }
  b.gebunden = true;
  b.vorn = vorn;
  b.fokus = fokus;
}

bool _passwortfeld_gestoppt() noexcept {
  try {
    return dieser_lieferung().gestoppt;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::injector
