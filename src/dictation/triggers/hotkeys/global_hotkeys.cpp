#include "dictation/triggers/hotkeys/global_hotkeys.h"

#include <algorithm>
#include <stdexcept>

#include "dictation/injection/injector/eigener_tap.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::hotkeys {
namespace {

// The shortcut as a desktop's grabs name one; none for modifiers alone,
// AltGr or more than one other key, which only the hook tells apart.
std::optional<platform::Combination> kombination(const Tastensatz& satz, platform::InputApi* input) {
  static const std::map<std::string, std::uint8_t, std::less<>> MODIFIKATOREN{
      {"alt", platform::MOD_ALT}, {"ctrl", platform::MOD_CONTROL}, {"shift", platform::MOD_SHIFT},
      {"win", platform::MOD_WIN}};
  platform::Combination c;
  std::optional<std::string> taste;
  for (const std::string& name : satz) {
    if (auto it = MODIFIKATOREN.find(name); it != MODIFIKATOREN.end()) {
      c.modifiers |= it->second;
    } else if (taste) {
      return std::nullopt;
    } else {
      taste = name;
    }
  }
  if (!taste) return std::nullopt;
  if (const auto maus = std::find(MAUS_TASTEN.begin(), MAUS_TASTEN.end(), *taste); maus != MAUS_TASTEN.end()) {
    c.button = static_cast<std::uint8_t>(maus - MAUS_TASTEN.begin() + 1);
    c.swallow = maus_schlucken(*taste, satz);
    return c;
  }
  const auto vk = _name_vk(*taste, input);
  if (!vk) return std::nullopt;
  c.vk = static_cast<std::uint16_t>(*vk);
  return c;
}

}  // namespace

Umgebung umgebung_mit_injektor(std::shared_ptr<platform::InputApi> input) {
  Umgebung u;
  u.input = std::move(input);
  u.tap_beginnt = injector::eigener_tap_beginnt;
  u.tap_endet = injector::eigener_tap_endet;
  return u;
}

GlobalHotkeys::GlobalHotkeys(std::string ptt_key, std::string toggle_key, Umgebung umgebung)
    : umgebung_(std::move(umgebung)),
      ptt_key_(std::move(ptt_key)),
      toggle_key_(std::move(toggle_key)),
      _ptt(_parse(ptt_key_)),
      _tog(_parse(toggle_key_)) {
  if (!umgebung_.clock) umgebung_.clock = platform::system_clock();
}

GlobalHotkeys::~GlobalHotkeys() { stop(); }

void GlobalHotkeys::hooks_beenden(bool warten) {
  std::vector<std::unique_ptr<platform::KeyboardHookThread>> tasten;
  std::vector<std::unique_ptr<platform::MouseHookThread>> maeuse;
  // No click stays held back once no hook acts on it.
  if (umgebung_.input) umgebung_.input->hold_combinations({});
  {
    std::lock_guard guard(hooks_sperre_);
    if (_listener) _listener->request_stop();
    if (_maus_listener) _maus_listener->request_stop();
    if (_listener) alte_tasten_.push_back(std::move(_listener));
    if (_maus_listener) alte_maeuse_.push_back(std::move(_maus_listener));
    if (!warten) return;
    tasten = std::move(alte_tasten_);
    maeuse = std::move(alte_maeuse_);
  }
  // Our own taps go through these hooks: they end before the hooks go.
  taps_abwarten();
  tasten.clear();
  maeuse.clear();
}

void GlobalHotkeys::stop() { hooks_beenden(true); }

void GlobalHotkeys::start() {
  stop();
  {
    std::lock_guard guard(_zustand);
    _alle_beenden();
    _pressed.clear();
    _vk_namen.clear();
    _ignore.clear();
    _ignore_until.clear();
    _transitions.clear();
    _sturm_zeiten.clear();
    _sturm_bis = 0.0;
    _maus_geschluckt.clear();
    _maus_gezaehlt.clear();
  }
  for (auto& held : _windows_physical) held = false;
  auto tasten = std::make_unique<platform::KeyboardHookThread>(tasten_rueckrufe());
  if (!tasten->start(umgebung_.input)) throw std::runtime_error("no keyboard hook on this desktop");
  {
    std::lock_guard guard(hooks_sperre_);
    _listener = std::move(tasten);
  }
  if (braucht_maus()) _maus_starten();
  griffe_setzen();
}

void GlobalHotkeys::griffe_setzen() {
  std::vector<std::string> namen;
  std::vector<platform::Combination> griffe;
  {
    std::lock_guard guard(_zustand);
    std::vector<std::pair<std::string, Tastensatz>> alle{{"ptt", _ptt}, {"toggle", _tog}};
    alle.insert(alle.end(), _zusatz.begin(), _zusatz.end());
    for (const auto& [name, satz] : alle) {
      if (auto c = kombination(satz, umgebung_.input.get())) {
        namen.push_back(name);
        griffe.push_back(*c);
      }
    }
  }
  const std::vector<bool> belegt = umgebung_.input->hold_combinations(griffe);
  for (std::size_t i = 0; i < belegt.size() && i < namen.size(); ++i) {
    if (belegt[i]) _melde("hotkey_belegt_" + namen[i], std::make_exception_ptr(KuerzelBelegt(namen[i])));
  }
}

platform::KeyboardHookThread::Callbacks GlobalHotkeys::tasten_rueckrufe() {
  return {[this](const platform::KeyboardEvent& e) { return _win32_event_filter(e); },
          [this](const platform::KeyboardEvent& e) { _on_event(e); },
          [](std::exception_ptr fehler) { _melde("hotkey_druck", fehler); }};
}

void GlobalHotkeys::rebind(std::string ptt_key, std::string toggle_key) {
  {
    std::lock_guard guard(_zustand);
    ptt_key_ = std::move(ptt_key);
    toggle_key_ = std::move(toggle_key);
    _ptt = _parse(ptt_key_);
    _tog = _parse(toggle_key_);
    _zusatz_rechnen();
  }
  start();
}

bool GlobalHotkeys::erkannt_verbinden(QObject* backend) {
  if (!backend) return false;
  const int index = backend->metaObject()->indexOfSignal("hotkeyErkannt(QString,bool)");
  if (index < 0) return false;
  return static_cast<bool>(connect(this, SIGNAL(erkannt(QString, bool)), backend, SIGNAL(hotkeyErkannt(QString, bool))));
}

bool GlobalHotkeys::setze_zusatz(const nlohmann::ordered_json& kuerzel) {
  std::vector<std::pair<std::string, std::string>> roh;
  if (kuerzel.is_object()) {
    for (const auto& [name, wert] : kuerzel.items()) {
      roh.emplace_back(name, wert.is_string() ? wert.get<std::string>() : std::string());
    }
  }
  {
    std::lock_guard guard(_zustand);
    using Tabelle = std::map<std::string, std::string>;
    if (Tabelle(roh.begin(), roh.end()) == Tabelle(_zusatz_roh.begin(), _zusatz_roh.end())) return false;
    _zusatz_roh = std::move(roh);
    _zusatz_rechnen();
  }
  if (hat_listener()) start();
  return true;
}

std::vector<std::pair<std::string, std::string>> GlobalHotkeys::zusatz_roh() const {
  std::lock_guard guard(_zustand);
  return _zusatz_roh;
}

bool GlobalHotkeys::setze_zusatz_fest(const std::string& name, const nlohmann::json& kombi) {
  const std::string text = kombi.is_string() ? kombi.get<std::string>() : std::string();
  {
    std::lock_guard guard(_zustand);
    auto it = std::find_if(_zusatz_fest.begin(), _zusatz_fest.end(), [&](const auto& e) { return e.first == name; });
    if ((it == _zusatz_fest.end() ? std::string() : it->second) == text) return false;
    if (text.empty()) {
      _zusatz_fest.erase(it);
    } else if (it != _zusatz_fest.end()) {
      it->second = text;
    } else {
      _zusatz_fest.emplace_back(name, text);
    }
    _zusatz_rechnen();
  }
  if (hat_listener()) start();
  return true;
}

void GlobalHotkeys::_zusatz_rechnen() {
  std::vector<std::pair<std::string, std::string>> alle = _zusatz_roh;
  for (const auto& [name, text] : _zusatz_fest) {
    auto it = std::find_if(alle.begin(), alle.end(), [&](const auto& e) { return e.first == name; });
    if (it != alle.end()) {
      it->second = text;
    } else {
      alle.emplace_back(name, text);
    }
  }
  std::vector<std::pair<std::string, Tastensatz>> wirksam;
  for (const auto& [name, text] : alle) {
    Tastensatz satz = _parse(text);
    const bool doppelt = std::any_of(wirksam.begin(), wirksam.end(), [&](const auto& e) { return e.second == satz; });
    if (!satz.empty() && satz != _ptt && satz != _tog && !doppelt) wirksam.emplace_back(name, std::move(satz));
  }
  _zusatz = std::move(wirksam);
}

bool GlobalHotkeys::kombi_belegt(const nlohmann::json& kombi) const {
  const Tastensatz satz = _parse(kombi);
  {
    std::lock_guard guard(_zustand);
    if (satz.empty() || satz == _ptt || satz == _tog) return true;
    if (std::any_of(_zusatz_roh.begin(), _zusatz_roh.end(), [&](const auto& e) { return _parse(e.second) == satz; })) {
      return true;
    }
  }
  // Another program that holds the combination takes it too.
  const auto c = kombination(satz, umgebung_.input.get());
  return c && umgebung_.input && umgebung_.input->combination_taken(*c);
}

bool GlobalHotkeys::hat_listener() const {
  std::lock_guard guard(hooks_sperre_);
  return _listener != nullptr;
}

std::optional<std::set<std::uint32_t>> GlobalHotkeys::discord_windows_state() const {
  {
    std::lock_guard guard(hooks_sperre_);
    if (!_listener || !_listener->running()) return std::nullopt;
  }
  std::set<std::uint32_t> gehalten;
  if (_windows_physical[0]) gehalten.insert(platform::VK_LWIN);
  if (_windows_physical[1]) gehalten.insert(platform::VK_RWIN);
  return gehalten;
}

std::string GlobalHotkeys::ptt_key() const {
  std::lock_guard guard(_zustand);
  return ptt_key_;
}

std::string GlobalHotkeys::toggle_key() const {
  std::lock_guard guard(_zustand);
  return toggle_key_;
}

Tastensatz GlobalHotkeys::ptt() const {
  std::lock_guard guard(_zustand);
  return _ptt;
}

Tastensatz GlobalHotkeys::tog() const {
  std::lock_guard guard(_zustand);
  return _tog;
}

std::optional<double> GlobalHotkeys::zuletzt_losgelassen() const {
  std::lock_guard guard(_zustand);
  return zuletzt_losgelassen_;
}

}  // namespace quorvel::hotkeys
