#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The session recording bridge as far as the dictation controller hooks it
// up; the bridge itself comes with session recording.
namespace quorvel::ui_qml::sitzung_steuerung {

// One piece of 16 kHz mono samples in one language → its text. The caller
// holds the recognition lock.
using Erkennung = std::function<std::string(const std::vector<float>& ton, const std::string& sprache)>;
// The recognition lock's secondary door (a key dictation goes first): held
// while the answer lives, null when not had within `frist_s`.
using Nebentuer = std::function<std::shared_ptr<void>(double frist_s)>;

// What the dictation controller lends beside its recognition and its door,
// each read when used; every part may be missing.
struct Diktatlage {
  // The dictation language as the settings hold it now ("auto" when none).
  std::function<std::string()> sprache;
  // A dictation is being recorded or processed.
  std::function<bool()> beschaeftigt;
  // Keeps the idle unloader from unloading the model while a run works.
  std::function<void()> auf_arbeit;
  // Loads the engine's model when it is not loaded yet.
  std::function<void()> lade;
};

class SitzungSteuerung {
 public:
  virtual ~SitzungSteuerung() = default;
  // Sessions recognise their pieces through `erkenne`, each behind `tuer`,
  // in the dictation's language and state `lage`. Interface thread.
  virtual void setze_erkennung(Erkennung erkenne, Nebentuer tuer, Diktatlage lage) = 0;
};

}  // namespace quorvel::ui_qml::sitzung_steuerung
