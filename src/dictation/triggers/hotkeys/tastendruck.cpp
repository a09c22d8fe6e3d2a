// What the listener does with every key event and with every counted press
// and release: naming, the shortcut states and their signals, the storm
// guard, and our own and Windows' injected keys that must not count.
#include <algorithm>

#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "dictation/triggers/hotkeys/tastennamen.h"
#include "platform/eingabe_marken.h"
#include "platform/utf16.h"

namespace quorvel::hotkeys {

using platform::FilterVerdict;
using platform::VK_LWIN;
using platform::VK_RWIN;
using platform::WM_KEYDOWN;
using platform::WM_KEYUP;
using platform::WM_SYSKEYDOWN;
using platform::WM_SYSKEYUP;

bool _vk_unten(platform::InputApi* input, std::uint32_t vk) {
  if (!input) return true;
  try {
    return input->get_async_key_state(static_cast<int>(vk)) & 0x8000;
  } catch (...) {
    return true;
  }
}

Tastenereignis _tastenereignis(platform::InputApi* input, std::uint32_t vk) {
  Tastenereignis key{vk, {}};
  if (input) key.zeichen = platform::to_utf8(platform::typed_char(*input, vk));
  return key;
}

std::optional<std::vector<std::string>> GlobalHotkeys::benennen(const platform::KeyboardEvent& e,
                                                                std::string_view kontext) {
  try {
    return _tastennamen(_tastenereignis(umgebung_.input.get(), e.data.vkCode), umgebung_.input.get());
  } catch (...) {
    _melde(kontext, std::current_exception());
    return std::nullopt;
  }
}

FilterVerdict GlobalHotkeys::_win32_event_filter(const platform::KeyboardEvent& e) {
  const std::uint32_t vk = e.data.vkCode;
  if (vk != VK_LWIN && vk != VK_RWIN) return FilterVerdict::pass;
  const bool down = e.msg == WM_KEYDOWN || e.msg == WM_SYSKEYDOWN;
  const bool up = e.msg == WM_KEYUP || e.msg == WM_SYSKEYUP;
  if (!down && !up) return FilterVerdict::pass;
  std::atomic<bool>& gehalten = _windows_physical[vk == VK_LWIN ? 0 : 1];
  if (e.data.dwExtraInfo == platform::DISCORD_STUMM_MARKE) {
    // A put-back of a Windows key the user has let go of in the meantime
    // must reach no program.
    return down && !gehalten ? FilterVerdict::drop : FilterVerdict::hide;
  }
  gehalten = down;
  return FilterVerdict::pass;
}

void GlobalHotkeys::_on_event(const platform::KeyboardEvent& e) {
  if (e.down()) {
    _on_press(e);
  } else {
    _on_release(e);
  }
}

void GlobalHotkeys::_on_press(const platform::KeyboardEvent& e) {
  auto namen = benennen(e, "hotkey_druck");
  if (!namen) return;
  std::lock_guard guard(_zustand);
  // A held key keeps the names of its first press, through repeats and
  // Shift changes.
  const auto it = _vk_namen.try_emplace(e.data.vkCode, std::move(*namen)).first;
  for (const std::string& name : it->second) _druck(name);
}

void GlobalHotkeys::_on_release(const platform::KeyboardEvent& e) {
  auto namen = benennen(e, "hotkey_loslassen");
  if (!namen) return;
  std::lock_guard guard(_zustand);
  if (auto it = _vk_namen.find(e.data.vkCode); it != _vk_namen.end()) {
    namen = std::move(it->second);
    _vk_namen.erase(it);
  }
  for (const std::string& name : *namen) _los(name);
}

bool GlobalHotkeys::komplett(const Tastensatz& kombi) const {
  return !kombi.empty() && std::includes(_pressed.begin(), _pressed.end(), kombi.begin(), kombi.end());
}

void GlobalHotkeys::_druck(const std::string& c) {
  try {
    std::lock_guard guard(_zustand);
    if (_consume_ignore(c)) return;
    const double now = jetzt();
    if (c == "ctrl") _last_ctrl_t = now;
    _pressed.insert(c);
    if (c == "altgr" && now - _last_ctrl_t < _ALTGR_PHANTOM) _pressed.erase("ctrl");
    if (!_ptt_active && komplett(_ptt)) {
      _ptt_active = true;
      if (_note_transition()) return;
      Q_EMIT erkannt(QStringLiteral("ptt"), true);
      Q_EMIT ptt_pressed();
    }
    if (!_tog_active && komplett(_tog)) {
      _tog_active = true;
      if (_note_transition()) return;
      Q_EMIT erkannt(QStringLiteral("toggle"), true);
      zuletzt_losgelassen_ = jetzt();
      const bool mit_maus = std::any_of(_tog.begin(), _tog.end(), [](const std::string& n) { return ist_maus(n); });
      // The click of such a toggle is swallowed, so Windows would see the
      // Windows key go up alone.
      if (mit_maus && _menue_schutz_fuer(_tog)) _suppress_start_menu();
      Q_EMIT toggle();
    }
    for (const auto& [name, satz] : _zusatz) {
      if (_zusatz_aktiv.count(name) || !komplett(satz)) continue;
      _zusatz_aktiv.insert(name);
      if (_note_transition()) return;
      Q_EMIT erkannt(QString::fromStdString(name), true);
      Q_EMIT zusatz_gedrueckt(QString::fromStdString(name));
    }
  } catch (...) {
    _melde("hotkey_druck", std::current_exception());
  }
}

void GlobalHotkeys::_los(const std::string& c) {
  std::lock_guard guard(_zustand);
  bool ptt_geschuldet = false;
  try {
    _los_schritte(c, ptt_geschuldet);
  } catch (...) {
    _melde("hotkey_loslassen", std::current_exception());
    if (!ptt_geschuldet) return;
    // A push-to-talk that has ended is always reported as ended.
    try {
      zuletzt_losgelassen_ = jetzt();
      Q_EMIT ptt_released();
    } catch (...) {
      _melde("hotkey_loslassen_signal", std::current_exception());
    }
  }
}

void GlobalHotkeys::_los_schritte(const std::string& c, bool& ptt_geschuldet) {
  if (_consume_ignore(c)) return;
  _pressed.erase(c);
  if (_ptt_active && !komplett(_ptt)) {
    _ptt_active = false;
    ptt_geschuldet = true;
    const bool sturm = _note_transition();
    if (!sturm && _braucht_menue_schutz()) _suppress_start_menu();
    ptt_geschuldet = false;
    zuletzt_losgelassen_ = jetzt();
    Q_EMIT erkannt(QStringLiteral("ptt"), false);
    Q_EMIT ptt_released();
  }
  if (_tog_active && !komplett(_tog)) {
    _tog_active = false;
    Q_EMIT erkannt(QStringLiteral("toggle"), false);
  }
  const std::set<std::string> aktiv = _zusatz_aktiv;
  for (const std::string& name : aktiv) {
    auto it = std::find_if(_zusatz.begin(), _zusatz.end(), [&](const auto& e) { return e.first == name; });
    const Tastensatz satz = it == _zusatz.end() ? Tastensatz{} : it->second;
    if (!satz.empty() && komplett(satz)) continue;
    _zusatz_aktiv.erase(name);
    if (!satz.empty() && _menue_schutz_fuer(satz)) _suppress_start_menu();
    Q_EMIT erkannt(QString::fromStdString(name), false);
    Q_EMIT zusatz_losgelassen(QString::fromStdString(name));
  }
}

void GlobalHotkeys::_alle_beenden() {
  if (_ptt_active) {
    _ptt_active = false;
    zuletzt_losgelassen_ = jetzt();
    Q_EMIT erkannt(QStringLiteral("ptt"), false);
    Q_EMIT ptt_released();
  }
  if (_tog_active) {
    _tog_active = false;
    Q_EMIT erkannt(QStringLiteral("toggle"), false);
  }
  for (const std::string& name : std::exchange(_zusatz_aktiv, {})) {
    Q_EMIT erkannt(QString::fromStdString(name), false);
    Q_EMIT zusatz_losgelassen(QString::fromStdString(name));
  }
}

bool GlobalHotkeys::_note_transition() {
  const double now = jetzt();
  if (now < _sturm_bis) return true;
  std::erase_if(_transitions, [&](double t) { return t < now - _STORM_WINDOW; });
  _transitions.push_back(now);
  if (_transitions.size() <= _STORM_MAX) return false;
  _transitions.clear();
  _sturm_bis = now + _STORM_PAUSE;
  std::erase_if(_sturm_zeiten, [&](double t) { return t < now - _STORM_SERIE_FENSTER; });
  _sturm_zeiten.push_back(now);
  if (_sturm_zeiten.size() >= _STORM_SERIE) {
    // A loop, not a fast user: the hooks end, and nothing stays held open.
    _alle_beenden();
    hooks_beenden(false);
  }
  Q_EMIT storm_detected();
  return true;
}

bool GlobalHotkeys::_consume_ignore(const std::string& c) {
  auto it = _ignore.find(c);
  if (it == _ignore.end() || it->second <= 0) return false;
  auto frist = _ignore_until.find(c);
  if (jetzt() > (frist == _ignore_until.end() ? 0.0 : frist->second)) {
    it->second = 0;
    if (frist != _ignore_until.end()) _ignore_until.erase(frist);
    return false;
  }
  --it->second;
  return true;
}

}  // namespace quorvel::hotkeys
