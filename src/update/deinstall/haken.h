#pragma once

// The installer framework's uninstall hook switch: the program's entry
// chooses the uninstall role by it, and the clean-up run checks it again.
namespace quorvel::deinstall {

inline constexpr const char* HAKEN = "--installer-uninstall";

}  // namespace quorvel::deinstall
