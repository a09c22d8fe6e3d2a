#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dictation/injection/injector/bilanz.h"
#include "platform/win32_types.h"

class QCoreApplication;

namespace quorvel::hotkeys {
class GlobalHotkeys;
}

namespace quorvel::zuhoeren {

class Zuhoeren;
class Empfang;

// The injector's delivery of one text (TextInjector::insert); the outcome is
// left in the injector's delivery fields.
using Insert = std::function<void(std::string_view text, std::optional<platform::Hwnd> ziel_hwnd,
                                  bool strict_target, std::function<bool()> still_valid)>;

// The injector in force now: its delivery and the outcome that delivery
// leaves behind. For the program's TextInjector `inj` both are `inj` itself.
struct Injektor {
  Insert insert;
  std::shared_ptr<const injector::Zustellausgang> ausgang;
};

// What the listening mode needs of the dictation controller. The controller
// ends the listening (`zuhoeren_loesen`) first thing in its destructor,
// while everything the worker may still ask is whole.
class Gastgeber {
 public:
  virtual ~Gastgeber() = default;

  // The configuration's value or `vorgabe`; any thread.
  virtual nlohmann::ordered_json einstellung(const std::string& schluessel,
                                             const nlohmann::ordered_json& vorgabe) = 0;
  // The global shortcut listener; null when there is none.
  virtual hotkeys::GlobalHotkeys* hotkeys() = 0;
  // Any thread: the injector is replaced when settings change.
  virtual Injektor injector() = 0;
  // The pill's short hint; nothing without a pill. Interface thread.
  virtual void zeige_hinweis(const std::string& text) = 0;
  // Start (0) or end (1) sound. Interface thread.
  virtual void play(int klang) = 0;
  // The recognition lock's secondary door (a key dictation goes first): held
  // while the answer lives, null when not had within `frist_s`. Worker thread.
  virtual std::shared_ptr<void> erkennung_nebenbei(double frist_s) = 0;
  // A dictation is being recognised or delivered; any thread.
  virtual bool busy() const = 0;
  virtual bool paused() const = 0;
  virtual bool ui_ready() const = 0;
  // The application whose end aborts listening; null: none.
  virtual QCoreApplication* app() = 0;

  // Written by the wiring on the interface thread before any run can start.
  std::shared_ptr<Zuhoeren> _zuhoeren;
  std::unique_ptr<Empfang> _zuhoeren_empfang;

 protected:
  // Cancels listening and waits for its workers, then drops the receiver.
  void zuhoeren_loesen() noexcept;
};

}  // namespace quorvel::zuhoeren
