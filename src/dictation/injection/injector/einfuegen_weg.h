#pragma once

#include <optional>
#include <stdexcept>

// The paste level's own Ctrl+V: all four key events in one SendInput, then
// the question whether the target picked the paste up. `TextInjector::_paste`
// (defined beside it) and the clipboard rescue press it.
namespace quorvel::injector {

inline constexpr double _VOR_STRG_V_S = 0.03;

// The keys did not all go out, or the strict target is gone.
class StrgVAbgelehnt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the target picked the paste up, false when the keys went out
// but nothing confirms it arrived, none when nothing can be asked (no
// Windows input; only when the keyboard controller took every key). Raises
// StrgVAbgelehnt when keys were refused, never leaving one down, and
// PasswortfeldGestoppt before any key when the field in front is a password
// field.
std::optional<bool> _ctrl_v();

}  // namespace quorvel::injector
