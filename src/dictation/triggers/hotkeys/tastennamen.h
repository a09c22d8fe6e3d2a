#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::platform {
class InputApi;
}

// The canonical names of what the keyboard and mouse hooks report, in the
// notation of kuerzel.h.
namespace quorvel::hotkeys {

// One press or release as the keyboard hook reports it: a named key (its
// code is one of the special keys) or a character key with the character it
// yields with the modifiers held now, if any.
struct Tastenereignis {
  std::optional<std::uint32_t> vk;
  std::string zeichen;  // UTF-8; empty when the key yields none
};

std::string _canon_key(const Tastenereignis& key);
std::optional<std::uint32_t> _vk(const Tastenereignis& key);
// The character the key bears without Shift in the layout of `input`
// (MapVirtualKeyW, map type 2); none for a dead key, a blank, a character
// that does not print, or without an input facility.
std::optional<std::string> _vk_zeichen(std::uint32_t vk, platform::InputApi* input);
// The key's names, the layout-independent one first: the German 7 key with
// Shift is ("7", "/").
std::vector<std::string> _tastennamen(const Tastenereignis& key, platform::InputApi* input);

// The key of a canonical key name other than a modifier: a special key, "vk"
// and its code, or the key that types the character in the layout of
// `input`; none when no key has the name.
std::optional<std::uint32_t> _name_vk(const std::string& name, platform::InputApi* input);

// A button of the mouse hook ("left", "x1", ...) by its canonical name.
std::optional<std::string> maus_taste(std::string_view button);
// A button message of the mouse hook: (canonical name, pressed); none for
// moves, the wheel and every other message.
std::optional<std::pair<std::string, bool>> maus_meldung(std::uint32_t msg, std::uint32_t maus_daten);

}  // namespace quorvel::hotkeys
