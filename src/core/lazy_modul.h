#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/modul_register.h"

// A placeholder that stands in the place of a module and loads it on first
// use, so heavy parts stay off the start path. It never holds the module
// itself: whether the module is loaded is the registry's to say, also when
// somebody else loaded it first.
//
// An object set on the placeholder overlays the module for this placeholder
// only (a stand-in for tests, say); without one, the module's current object
// always counts.
namespace quorvel::lazy_modul {

template <class T>
class LazyModul {
 public:
  // Loads nothing and does not consult the registry.
  explicit LazyModul(std::string name, modul_register::Register& reg = modul_register::prozess())
      : lm_name_(std::move(name)), reg_(reg) {}

  const std::string& lm_name() const { return lm_name_; }

  // The real module, loaded on the first request. Loader errors propagate
  // and nothing is remembered, so the next use tries again.
  std::shared_ptr<T> lm_modul() const { return reg_.template laden<T>(lm_name_); }

  // The overlay when one is set, else the module itself.
  std::shared_ptr<T> get() const {
    if (auto overlay = overlay_lesen()) return overlay;
    return lm_modul();
  }
  std::shared_ptr<T> operator->() const { return get(); }

  // Setting the module's own object drops the overlay, so the module counts
  // again; anything else becomes the overlay. Never loads the module.
  void setzen(std::shared_ptr<T> wert) {
    auto registered = reg_.template nachschlagen<T>(lm_name_);
    std::lock_guard lock(mutex_);
    overlay_ = registered && registered == wert ? nullptr : std::move(wert);
  }

  void loeschen() {
    std::lock_guard lock(mutex_);
    overlay_.reset();
  }

  bool geladen() const { return reg_.nachschlagen(lm_name_).has_value(); }

  // "<LazyModul name (geladen)>" or "... (wartet)"; never loads.
  std::string text() const {
    return "<LazyModul " + lm_name_ + " (" + (geladen() ? "geladen" : "wartet") + ")>";
  }

 private:
  std::shared_ptr<T> overlay_lesen() const {
    std::lock_guard lock(mutex_);
    return overlay_;
  }

  std::string lm_name_;
  modul_register::Register& reg_;
  mutable std::mutex mutex_;
  std::shared_ptr<T> overlay_;
};

// Anything that is no placeholder is a module, loaded by nature.
template <class X>
bool ist_geladen(const X&) {
  return true;
}

template <class T>
bool ist_geladen(const LazyModul<T>& modul) {
  return modul.geladen();
}

}  // namespace quorvel::lazy_modul
