#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/win32_types.h"

// Typing one character at a time, and the one place where dictated
// characters become key events. A character counts as delivered only after
// the target said afterwards that it still picks up input, so what a dead or
// hung window swallowed goes to the next path (a doubling is preferred to a
// loss). Whichever way a send ends, no key is left down: a key-down without
// its key-up would make Windows repeat it into the target.
namespace quorvel::injector {

using platform::Hwnd;

inline constexpr int _HOCH_VERSUCHE = 3;
// The pause after every key for a target that takes single keys only.
inline constexpr double _EINZELTASTEN_PAUSE_S = 0.012;

// Windows did not take a character; the text is the message alone.
class ZeichenAbgelehnt : public std::system_error {
 public:
  explicit ZeichenAbgelehnt(std::uint32_t fehler);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The operating-system error of a machine without Windows input.
[[noreturn]] void _kein_sendinput();

// The pickup answer for a window that just got a piece: a window that no
// longer exists cannot have taken it, whatever the probe says.
std::string _abgeholt(std::optional<Hwnd> hwnd);

// Sends `stueck` as Unicode key events in one SendInput; returns the
// characters that arrived whole and the error code of that call (0 when all
// did). Checks the field before (password fields) and repairs a character
// cut between its events.
std::pair<std::size_t, std::uint32_t> _sende_zeichen(std::u32string_view stueck);
// Key-ups for every UTF-16 unit of `zeichen`, up to _HOCH_VERSUCHE times.
bool _tasten_hoch(std::u32string_view zeichen);
// One character: a line break, or any character for a target that needs
// layout keys, through the keyboard controller (a line feed as Enter);
// every other as Unicode events. Raises when Windows did not take it.
void _eine_taste(char32_t ch, bool layout = false);
// Types `text` character by character and returns the part after the last
// group the target confirmed.
std::u32string _tippe_zeichenweise(std::u32string_view text, double pause = 0.0);

}  // namespace quorvel::injector
