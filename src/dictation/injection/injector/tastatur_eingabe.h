#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input_api.h"
#include "platform/win32_types.h"

// The lowest layer of text output: keyboard events, the one raw send every
// SendInput of the injector passes, and the UTF-16 split of a character.
namespace quorvel::injector {

inline constexpr std::uint32_t INPUT_KEYBOARD = 1;
inline constexpr std::uint32_t KEYEVENTF_UNICODE = 4;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 2;
inline constexpr std::uint16_t VK_CONTROL = 17;
inline constexpr std::uint16_t VK_V = 86;

using Ereignisse = std::vector<platform::INPUT>;

// What SendInput took: `gesendet` events, and the error code when that is
// fewer than were handed over (0 otherwise).
struct SendeErgebnis {
  std::uint32_t gesendet = 0;
  std::uint32_t fehler = 0;
  bool operator==(const SendeErgebnis&) const = default;
};

using RohSender = std::function<SendeErgebnis(const Ereignisse&)>;

// The input facility that SendInput goes to, or null where there is no
// Windows. The platform decides which one stands behind it.
std::shared_ptr<platform::InputApi> _win32_eingabe();

// One keyboard record (time and extra info 0); none without Windows.
std::optional<platform::INPUT> _tasten_ereignis(std::uint16_t vk, std::uint16_t scan,
                                                std::uint32_t flags);

// The raw send through the slot below. The real sender raises
// std::system_error "SendInput gibt es nur unter Windows" without Windows.
SendeErgebnis _sende_roh(const Ereignisse& ereignisse);

// Replaces the raw send (an empty function puts the real one back). While a
// substitute is installed nothing reaches a real window.
void setze_sende_roh(RohSender ersatz);
// Whether the raw send in force is the one installed at start.
bool sende_roh_ist_echt();

// The UTF-16 units of one code point, high unit first (an unpaired
// surrogate code point passes unchanged). A value beyond U+10FFFF is no
// character and raises std::invalid_argument.
std::vector<std::uint16_t> _utf16_einheiten(char32_t zeichen);

// An output path delivered only the first `zeichen` code points of its text.
class TeilweiseGesendet : public std::runtime_error {
 public:
  explicit TeilweiseGesendet(std::size_t zeichen, std::string grund = "block_gescheitert");
  std::size_t zeichen;
  std::string grund;
};

}  // namespace quorvel::injector
