#include "dictation/injection/injector/modifikatoren.h"

#include <cmath>

#include "dictation/injection/injector/eigener_tap.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

bool hoch_bit(std::int16_t zustand) { return (static_cast<std::uint16_t>(zustand) & 0x8000) != 0; }

const Modifiertaste* eintrag(std::uint16_t vk) {
  for (const auto& m : _VK_MODS) {
    if (m.vk == vk) return &m;
  }
  return nullptr;
}

void warten(double sekunden) {
  platform::clock()->sleep_for(platform::Micros(std::llround(sekunden * 1e6)));
}

}  // namespace

platform::KeyController _kbd() { return platform::KeyController(platform::input_api()); }

bool _ist_gedrueckt(int vk) {
  auto input = platform::input_api();
  return input && hoch_bit(input->get_async_key_state(vk));
}

bool _physisch_gedrueckt(int vk) {
  auto input = platform::input_api();
  return input && hoch_bit(input->get_physical_key_state(vk));
}

std::optional<std::uint16_t> _gedrueckter_modifier() {
  for (const auto& m : _VK_MODS) {
    if (_ist_gedrueckt(m.vk)) return m.vk;
  }
  return std::nullopt;
}

void _release_modifiers() {
  warte_eigenen_tap();
  for (const auto& m : _VK_MODS) {
    if (!_ist_gedrueckt(m.vk)) continue;
    try {
      _kbd().release(m.taste);
    } catch (...) {
      // the next round looks again
    }
  }
}

bool _modifier_frei(const std::string& wo) {
  warte_eigenen_tap();
  for (int runde = 0; runde < _MOD_RUNDEN; ++runde) {
    if (!_gedrueckter_modifier()) return true;
    _release_modifiers();
    warten(_MOD_WARTE);
  }
  const auto taste = _gedrueckter_modifier();
  if (!taste) return true;
  protokoll_zeile((wo.empty() ? std::string("ausgabe") : wo) + " angehalten: " +
                  eintrag(*taste)->name + " wird gehalten, weitere Zeichen waeren Tastenkuerzel");
  return false;
}

void _modifier_wie_gehalten() noexcept {
  try {
    warte_eigenen_tap();
    for (const auto& m : _VK_MODS) {
      const bool gehalten = _physisch_gedrueckt(m.vk);
      if (gehalten == _ist_gedrueckt(m.vk)) continue;
      try {
        gehalten ? _kbd().press(m.taste) : _kbd().release(m.taste);
      } catch (...) {
        // the other keys still get their turn
      }
    }
    // A held Alt or Windows key the keyboard repeated after a release round
    // is a fresh press to Windows: letting go of it would open a menu.
    _kbd().defuse_menu_keys();
  } catch (...) {
  }
}

}  // namespace quorvel::injector
