#include "dictation/triggers/hotkeys/tasten_aufnahme.h"

#include <pthread.h>

#include <vector>

#include "dictation/triggers/hotkeys/protokoll.h"
#include "dictation/triggers/hotkeys/tastennamen.h"

namespace quorvel::hotkeys {

using platform::FilterVerdict;

TastenAufnahme::TastenAufnahme(Rueckruf live, Rueckruf fertig, Umgebung umgebung)
    : _live(std::move(live)), _fertig(std::move(fertig)), umgebung_(std::move(umgebung)) {
  if (!umgebung_.clock) umgebung_.clock = platform::system_clock();
  _unten = [input = umgebung_.input](std::uint32_t vk) { return _vk_unten(input.get(), vk); };
}

TastenAufnahme::~TastenAufnahme() {
  stop();
  // Only here, on the owner's thread, are the threads joined: the recording
  // may have finished on any of them.
  if (wache_.joinable()) wache_.join();
  if (_tasten) _tasten->stop();
  if (_maus) _maus->stop();
}

void TastenAufnahme::start() {
  _tasten = std::make_unique<platform::KeyboardHookThread>(platform::KeyboardHookThread::Callbacks{
      {},
      [this](const platform::KeyboardEvent& e) {
        if (e.down()) {
          _taste_druck(e);
        } else {
          _taste_los(e);
        }
      },
      [](std::exception_ptr fehler) { _melde("hotkey_aufnahme", fehler); }});
  if (!_tasten->start(umgebung_.input)) throw std::runtime_error("no keyboard hook on this desktop");
  wache_ = std::thread([this] { _wache(); });
  try {
    _maus = std::make_unique<platform::MouseHookThread>(platform::MouseHookThread::Callbacks{
        [this](const platform::MouseEvent& e) { return _maus_filter(e); }, {},
        [](std::exception_ptr fehler) { _melde("hotkey_aufnahme_maus", fehler); }});
    if (!_maus->start(umgebung_.input)) throw std::runtime_error("no mouse hook on this desktop");
  } catch (...) {
    _maus.reset();
    _melde("hotkey_aufnahme_maus", std::current_exception());
  }
}

void TastenAufnahme::hooks_anhalten() {
  // Never waits: the hook threads may be waiting for our lock right now.
  try {
    if (_tasten) _tasten->request_stop();
    if (_maus) _maus->request_stop();
  } catch (...) {
  }
  wache_cv_.notify_all();
}

void TastenAufnahme::stop() {
  _vorbei = true;
  hooks_anhalten();
}

void TastenAufnahme::setze_freiflaeche(std::optional<Flaeche> flaeche) {
  std::lock_guard guard(flaeche_sperre_);
  freiflaeche_ = flaeche;
}

bool TastenAufnahme::in_freiflaeche(int x, int y) const {
  std::lock_guard guard(flaeche_sperre_);
  if (!freiflaeche_) return false;
  const Flaeche& f = *freiflaeche_;
  return f.left <= x && x < f.left + f.width && f.top <= y && y < f.top + f.height;
}

bool TastenAufnahme::druck(const std::string& name) {
  std::lock_guard guard(_sperre);
  if (_vorbei) return false;
  if (name == "esc") {
    _beenden("");
    return true;
  }
  if (name == LINKSKLICK) {
    // Swallowed, so the click cannot start the next recording at once.
    _geschluckt.insert(name);
    _beenden("");
    return true;
  }
  _gehalten.insert(name);
  _alle.insert(name);
  if (ist_maus(name)) _geschluckt.insert(name);
  _live(aufnahme_text(_alle));
  return true;
}

bool TastenAufnahme::los(const std::string& name) {
  std::lock_guard guard(_sperre);
  const bool maus = ist_maus(name);
  if (maus && !_geschluckt.erase(name)) return false;  // its press passed
  if (_vorbei) return maus;
  _gehalten.erase(name);
  if (!_gehalten.empty() || _alle.empty()) return true;
  _beenden(aufnahme_text(_alle));
  return true;
}

void TastenAufnahme::_beenden(const std::string& text) {
  if (_vorbei.exchange(true)) return;
  struct Anhalten {
    TastenAufnahme* self;
    ~Anhalten() { self->hooks_anhalten(); }
  } anhalten{this};
  _fertig(text);
}

std::string TastenAufnahme::erster_name(const platform::KeyboardEvent& e) {
  return _tastennamen(_tastenereignis(umgebung_.input.get(), e.data.vkCode), umgebung_.input.get()).front();
}

void TastenAufnahme::_taste_druck(const platform::KeyboardEvent& e) {
  try {
    std::string name = erster_name(e);
    const std::uint32_t vk = e.data.vkCode;
    {
      // A held key keeps the name of its first press, through auto-repeat
      // and Shift changes.
      std::lock_guard guard(vk_sperre_);
      if (!_vk_name.count(vk)) _vk_zeit[vk] = umgebung_.clock->seconds();
      name = _vk_name.try_emplace(vk, name).first->second;
    }
    druck(name);
  } catch (...) {
    _melde("hotkey_aufnahme", std::current_exception());
  }
}

void TastenAufnahme::_taste_los(const platform::KeyboardEvent& e) {
  try {
    std::string name = erster_name(e);
    const std::uint32_t vk = e.data.vkCode;
    {
      std::lock_guard guard(vk_sperre_);
      _vk_zeit.erase(vk);
      if (auto it = _vk_name.find(vk); it != _vk_name.end()) {
        name = std::move(it->second);
        _vk_name.erase(it);
      }
    }
    los(name);
  } catch (...) {
    _melde("hotkey_aufnahme", std::current_exception());
  }
}

void TastenAufnahme::_nachsehen() {
  std::lock_guard guard(_sperre);
  if (_vorbei) return;
  const double now = umgebung_.clock->seconds();
  std::map<std::uint32_t, std::string> namen;
  std::map<std::uint32_t, double> zeiten;
  {
    std::lock_guard vk_guard(vk_sperre_);
    namen = _vk_name;
    zeiten = _vk_zeit;
  }
  for (const auto& [vk, name] : namen) {
    auto it = zeiten.find(vk);
    if (now - (it == zeiten.end() ? now : it->second) < AUFNAHME_VERLOREN_S || _unten(vk)) continue;
    // The hook never reported its release.
    {
      std::lock_guard vk_guard(vk_sperre_);
      _vk_name.erase(vk);
      _vk_zeit.erase(vk);
    }
    _gehalten.erase(name);
  }
  if (_gehalten.empty() && !_alle.empty()) _beenden(aufnahme_text(_alle));
}

void TastenAufnahme::_wache() {
  pthread_setname_np(pthread_self(), std::string(AUFNAHME_WACHE_NAME).substr(0, 15).c_str());
  const auto takt = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(AUFNAHME_WACHE_S));
  while (!_vorbei) {
    try {
      {
        std::unique_lock lock(wache_sperre_);
        umgebung_.clock->wait_for(wache_cv_, lock, takt, [this] { return _vorbei.load(); });
      }
      _nachsehen();
    } catch (...) {
      _melde("hotkey_aufnahme_wache", std::current_exception());
    }
  }
}

FilterVerdict TastenAufnahme::_maus_filter(const platform::MouseEvent& e) {
  bool schlucken = false;
  try {
    const auto meldung = maus_meldung(e.msg, e.data.mouseData);
    if (!meldung) return FilterVerdict::pass;
    schlucken = _maus_knopf(meldung->first, meldung->second, e.data.pt.x, e.data.pt.y);
  } catch (...) {
    _melde("hotkey_aufnahme_maus", std::current_exception());
    return FilterVerdict::pass;
  }
  return schlucken ? FilterVerdict::drop : FilterVerdict::pass;
}

bool TastenAufnahme::_maus_knopf(const std::string& name, bool gedrueckt, int x, int y) {
  if (gedrueckt) {
    if (in_freiflaeche(x, y)) {
      _frei_gedrueckt.insert(name);
      return false;
    }
    return druck(name);
  }
  // A click that began in the free area ends there, wherever the pointer is.
  if (_frei_gedrueckt.erase(name)) return false;
  return los(name);
}

}  // namespace quorvel::hotkeys
