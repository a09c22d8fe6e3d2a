// The automatic Enter and the legal-terms gate it shares with the delivery.
#include <cmath>
#include <stdexcept>

#include "account/legal_acceptance.h"
#include "core/paths.h"
#include "dictation/injection/injector/ablage_geduld.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "platform/backend.h"

namespace quorvel::injector {

bool TextInjector::_legal_allowed() {
  try {
    if (legal_guard) return legal_guard();
    if (!paths::is_frozen()) return true;
    return account::legal_acceptance::local_access_allowed();
  } catch (...) {
    return false;
  }
}

std::string TextInjector::_legal_subject() {
  if (legal_guard) return {};
  return account::legal_acceptance::subject_id(account::load_state_strict());
}

void TextInjector::_enter_druecken(const std::function<bool()>& noch_recht) {
  // A busy target needs this long until its message loop has really taken
  // the text in; a shorter wait sent off an incomplete or empty message.
  platform::clock()->sleep_for(platform::Micros(std::llround(_RESTORE_NACH * 1e6)));
  Modifierwache haende;
  // With a modifier held, Enter would become a shortcut.
  if (!_modifier_frei("auto-Enter")) return;
  // The wait is long enough for the user to change windows or fields.
  if (noch_recht && !noch_recht()) return;
  auto kbd = _kbd();
  const auto runter = kbd.press("enter");
  // Released in every case: an Enter left down repeats and sends again.
  kbd.release("enter");
  if (!runter.ok() || !runter.value) {
    throw std::runtime_error("auto-Enter: Taste nicht gesendet (" + std::to_string(runter.last_error) + ")");
  }
}

bool TextInjector::_auto_enter_noch_erlaubt() {
  if (!_auto_enter_hwnd || _vordergrund_hwnd() != _auto_enter_hwnd || !_strict_target_ok()) return false;
  if (!_legal_allowed()) {
    _blockiere(GRUND_RECHTSBESTAETIGUNG);
    return false;
  }
  try {
    Feldwache feld(password_guard);
    _vor_textsendung();
  } catch (const PasswortfeldGestoppt&) {
    _blockiere(GRUND_PASSWORTFELD);
    return false;
  }
  return true;
}

}  // namespace quorvel::injector
