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

class SitzungSteuerung {
 public:
  virtual ~SitzungSteuerung() = default;
  // Sessions recognise their pieces through `erkenne`, each behind `tuer`.
  // Interface thread.
  virtual void setze_erkennung(Erkennung erkenne, Nebentuer tuer) = 0;
};

}  // namespace quorvel::ui_qml::sitzung_steuerung
