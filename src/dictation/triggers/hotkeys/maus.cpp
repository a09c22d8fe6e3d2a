// Mouse buttons in shortcuts: which button events count for a shortcut and
// which Windows must not hand on, fed into the same press and release path
// as keys. The mouse hook exists only while a shortcut holds a button.
#include <algorithm>

#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "dictation/triggers/hotkeys/tastennamen.h"

namespace quorvel::hotkeys {

using platform::FilterVerdict;

namespace {

bool hat_taste(const Tastensatz& kombi) {
  return std::any_of(kombi.begin(), kombi.end(), [](const std::string& n) { return !ist_maus(n); });
}

}  // namespace

bool maus_zaehlt(const std::string& name, const Tastensatz& kombi, const std::set<std::string>& gedrueckt) {
  if (kombi.empty() || !kombi.count(name)) return false;
  if (!MAUS_NUR_MIT_TASTE.count(name)) return true;
  // A left or right click belongs to a shortcut with keys only while its
  // keys are held; otherwise it stays an ordinary click.
  return std::all_of(kombi.begin(), kombi.end(),
                     [&](const std::string& n) { return ist_maus(n) || gedrueckt.count(n); });
}

bool maus_schlucken(const std::string& name, const Tastensatz& kombi) {
  // A left or right click of a buttons-only shortcut is never swallowed:
  // the mouse would be unusable.
  return !MAUS_NUR_MIT_TASTE.count(name) || hat_taste(kombi);
}

bool GlobalHotkeys::braucht_maus() const {
  std::lock_guard guard(_zustand);
  auto mit_maus = [](const Tastensatz& s) { return std::any_of(s.begin(), s.end(), [](const std::string& n) { return ist_maus(n); }); };
  return mit_maus(_ptt) || mit_maus(_tog) ||
         std::any_of(_zusatz.begin(), _zusatz.end(), [&](const auto& e) { return mit_maus(e.second); });
}

void GlobalHotkeys::_maus_starten() {
  try {
    auto maus = std::make_unique<platform::MouseHookThread>(maus_rueckrufe());
    if (!maus->start(umgebung_.input)) throw std::runtime_error("no mouse hook on this desktop");
    std::lock_guard guard(hooks_sperre_);
    _maus_listener = std::move(maus);
  } catch (...) {
    _melde("hotkey_maus_start", std::current_exception());
  }
}

platform::MouseHookThread::Callbacks GlobalHotkeys::maus_rueckrufe() {
  return {[this](const platform::MouseEvent& e) { return _maus_filter(e); }, {},
          [](std::exception_ptr fehler) { _melde("hotkey_maus", fehler); }};
}

FilterVerdict GlobalHotkeys::_maus_filter(const platform::MouseEvent& e) {
  bool schlucken = false;
  try {
    // Moves and the wheel leave here, before any lock.
    const auto meldung = maus_meldung(e.msg, e.data.mouseData);
    if (!meldung) return FilterVerdict::pass;
    schlucken = _maus_ereignis(meldung->first, meldung->second);
  } catch (...) {
    _melde("hotkey_maus", std::current_exception());
    return FilterVerdict::pass;
  }
  return schlucken ? FilterVerdict::drop : FilterVerdict::pass;
}

bool GlobalHotkeys::_maus_ereignis(const std::string& name, bool gedrueckt) {
  std::lock_guard guard(_zustand);
  if (!gedrueckt) {
    // Swallowed pairwise: a release goes where its press went.
    if (!_maus_gezaehlt.erase(name)) return false;
    const bool schlucken = _maus_geschluckt.erase(name) > 0;
    _los(name);
    return schlucken;
  }
  std::vector<const Tastensatz*> kandidaten{&_ptt, &_tog};
  for (const auto& e : _zusatz) kandidaten.push_back(&e.second);
  bool zaehlt = false;
  bool schlucken = false;
  for (const Tastensatz* k : kandidaten) {
    if (!maus_zaehlt(name, *k, _pressed)) continue;
    zaehlt = true;
    schlucken = schlucken || maus_schlucken(name, *k);
  }
  if (!zaehlt) return false;
  _maus_gezaehlt.insert(name);
  if (schlucken) _maus_geschluckt.insert(name);
  _druck(name);
  return schlucken;
}

}  // namespace quorvel::hotkeys
