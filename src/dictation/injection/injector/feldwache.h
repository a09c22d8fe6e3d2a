#pragma once

#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/win32_types.h"

// Never a character into a password field. The guard's answer belongs to the
// control it examined: before every send that carries text, the sender
// looks (without a message to the target) whether the window in front and
// its focused control are still the ones last found harmless, and only when
// they are not asks the guard again. A password field stops the output of
// this delivery on this thread; from then on no sender of it sends anything.
namespace quorvel::injector {

using platform::Hwnd;

// The password-field question: true when the control that has the focus in
// the window in front is a password field. Unset (or set empty), the
// password guard's own answer counts; a question that fails counts as no
// password field (a guard that cannot answer does not block).
using Passwortfrage = std::function<bool()>;
void setze_passwortfeld_frage(Passwortfrage frage);

class PasswortfeldGestoppt : public std::runtime_error {
 public:
  PasswortfeldGestoppt();
};

// Whether the output on this thread asks at its send points, for the
// guard's life (nested guards restore the outer choice).
class Feldwache {
 public:
  explicit Feldwache(bool an);
  ~Feldwache();
  Feldwache(const Feldwache&) = delete;
  Feldwache& operator=(const Feldwache&) = delete;

 private:
  bool vorher_;
};

// Right before a send that carries text; raises PasswortfeldGestoppt on a
// password field (and for every later send of the same delivery).
void _vor_textsendung();
// A password field stopped the current delivery on this thread. A delivery
// is known by its balance: a new one starts unstopped and unbound.
bool _passwortfeld_gestoppt() noexcept;

}  // namespace quorvel::injector
