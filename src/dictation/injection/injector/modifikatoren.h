#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/key_controller.h"

// Modifier keys around text output. Output starts right after the user lets
// go of the dictation shortcut, while Ctrl, Alt, Shift or a Windows key may
// still be down: every character would then be a shortcut that the target
// swallows without a trace. Held modifiers are released before output (only
// those really down: a stray Alt or Windows key-up opens a menu), output
// stops when one stays down, and afterwards the keyboard is put back to what
// the user's hands hold.
namespace quorvel::injector {

inline constexpr double _MOD_WARTE = 0.05;
inline constexpr int _MOD_RUNDEN = 3;

struct Modifiertaste {
  std::uint16_t vk;
  const char* taste;  // the keyboard controller's key of the same side
  const char* name;   // for the log line
};

// Only side-specific keys, in the order that decides which held key is
// reported.
inline constexpr std::array<Modifiertaste, 8> _VK_MODS = {{
    {162, "ctrl_l", "Strg"},
    {163, "ctrl_r", "Strg"},
    {164, "alt_l", "Alt"},
    {165, "alt_r", "AltGr"},
    {160, "shift_l", "Umschalt"},
    {161, "shift_r", "Umschalt"},
    {91, "cmd_l", "Windows"},
    {92, "cmd_r", "Windows"},
}};

// The module's keyboard controller, on the platform's input facility.
platform::KeyController _kbd();

// Down as Windows believes now (GetAsyncKeyState); false without Windows.
bool _ist_gedrueckt(int vk);
// Held by the user's hands now, whatever injected key-ups made of it.
bool _physisch_gedrueckt(int vk);
std::optional<std::uint16_t> _gedrueckter_modifier();
// Releases the modifiers that are down, and only those; a Ctrl tap of the
// program's own is waited out first, not taken for the user's.
void _release_modifiers();
// Whether output may go on: no modifier down after up to _MOD_RUNDEN
// release rounds. Otherwise logs `wo` (or "ausgabe") and the held key.
bool _modifier_frei(const std::string& wo = "");
// Puts the modifiers back to what the user's hands hold: a key released
// for output is pressed again while the user still holds it, one the hands
// let go of stays up, and no Alt or Windows key left down makes a lone tap
// when the user lets go of it. Never raises.
void _modifier_wie_gehalten() noexcept;

// One output: on every way out the keyboard equals the user's hands.
class Modifierwache {
 public:
  Modifierwache() = default;
  ~Modifierwache() { _modifier_wie_gehalten(); }
  Modifierwache(const Modifierwache&) = delete;
  Modifierwache& operator=(const Modifierwache&) = delete;
};

}  // namespace quorvel::injector
