#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "overlays/zielrahmen/geometrie.h"
#include "platform/win32_types.h"

// The frame module's state. It lives as long as the process: frame threads
// and window-system callbacks may still read it while static objects are
// torn down, so it is never destroyed.
namespace quorvel::zielrahmen {

class User32;
class Gdi32;
class Kernel32;

// The text injector's tests of a target window, registered by the start;
// an unset test counts the window as a target.
struct Zielpruefung {
  std::function<bool(platform::Hwnd)> fenster_minimiert;
  std::function<bool(platform::Hwnd)> ist_eigenes_fenster;
  std::function<bool(platform::Hwnd)> eigenes_eingabefeld_fokussiert;
};

// The main window's chrome answers the work area where the frame's own
// query cannot.
using ArbeitsflaecheErsatz = std::function<std::optional<Rechteck>(platform::Hwnd)>;

namespace intern {

class RahmenTakt;

// What a dauer_start during the fade-out asks of the ending frame thread.
struct Neustart {
  std::string akzent;
  bool reduziert = false;
};

struct Modulzustand {
  // Held only while one binding is made; never twice on one thread.
  std::mutex dll_lock;
  std::atomic<const User32*> u32{nullptr};
  std::atomic<const Gdi32*> g32{nullptr};
  std::atomic<const Kernel32*> k32{nullptr};
  std::atomic<platform::Handle> hinstanz_wert{0};  // 0: not fetched yet
  std::atomic<std::uintptr_t> defproc_adresse{0};
  // A running flash; claimed in one exchange.
  std::atomic<bool> laeuft{false};
  // The user's switch for probes: -1 unset, else its truth value.
  std::atomic<int> wunsch_test{-1};
  // Whether frames may be shown, set by tests in place of the write lock's
  // answer: -1 unset, else its truth value.
  std::atomic<int> anzeige_tor{-1};

  // The persistent frame. The lock guards the target, the test-and-set of
  // the active flag and a restart asked for during the fade-out.
  std::mutex dauer_lock;
  std::optional<platform::Hwnd> dauer_ziel_hwnd;
  std::optional<Neustart> dauer_neustart;
  // A frame thread exists and has not finished its clean-up.
  std::atomic<bool> dauer_aktiv{false};
  // The persistent frame's stop request; a frame timer's wait returns at
  // once while it is set.
  std::atomic<bool> dauer_stop_event{false};
  // The running frame's timer, shared so a late wake never meets a freed one.
  std::mutex takt_lock;
  std::shared_ptr<RahmenTakt> dauer_takt;

  // Set from outside while frame threads read: copied out under the lock.
  std::mutex anschluss_lock;
  std::shared_ptr<const std::function<void(const std::string&)>> protokoll_haken;
  std::shared_ptr<const Zielpruefung> zielpruefung;
  std::shared_ptr<const ArbeitsflaecheErsatz> arbeitsflaeche_ersatz;

  template <class T>
  std::shared_ptr<const T> lesen(const std::shared_ptr<const T>& feld) {
    std::lock_guard guard(anschluss_lock);
    return feld;
  }
};

Modulzustand& modul();

}  // namespace intern
}  // namespace quorvel::zielrahmen
