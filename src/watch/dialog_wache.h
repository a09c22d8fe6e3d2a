#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "watch/dialogwache.h"

// Exactly one file dialog at a time. A double click, or a second caller
// served from inside the first dialog's loop, would otherwise open a second
// dialog in it; instead the open one comes to the front and the second
// caller gets its own cancel value, which every caller already handles.
// Every dialog opened here is also registered as a modal loop.
namespace quorvel::dialog_wache {

class DialogWache {
 public:
  explicit DialogWache(std::function<void()> nach_vorn = {}) : nach_vorn_(std::move(nach_vorn)) {}

  bool offen() const noexcept { return offen_marke_ != 0; }
  std::string name() const;

  // A ticket (1, 2, 3, ... over the guard's life), or none while a dialog is
  // open: that one is brought to the front and the refusal counted.
  std::optional<std::int64_t> belegen(const std::string& name = "") noexcept;
  // Only the ticket of the open dialog frees the guard.
  void freigeben(std::optional<std::int64_t> marke) noexcept;

  // Runs `oeffne` as the one open dialog; `leer` when another is open. An
  // error of `oeffne` reaches the caller after the guard is free again.
  template <class F, class R>
  R einzeln(F&& oeffne, R leer, const std::string& name = "") {
    auto marke = belegen(name);
    if (!marke) return leer;
    struct Frei {
      DialogWache& wache;
      std::optional<std::int64_t> marke;
      ~Frei() { wache.freigeben(marke); }
    } frei{*this, marke};
    // A registration that cannot be made never keeps the dialog from opening.
    std::optional<dialogwache::Dialog> modal;
    try {
      modal.emplace(name.empty() ? "datei" : name);
    } catch (...) {
    }
    return std::forward<F>(oeffne)();
  }

  // For emergencies: free, refusals back to 0; tickets go on counting.
  void zuruecksetzen() noexcept;

  std::atomic<std::int64_t> abgewiesen{0};

 private:
  void hole_nach_vorn() noexcept;

  mutable std::mutex lock_;
  std::int64_t marke_ = 0;
  std::atomic<std::int64_t> offen_marke_{0};
  std::string name_;
  std::function<void()> nach_vorn_;
};

}  // namespace quorvel::dialog_wache
