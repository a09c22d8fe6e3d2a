#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Saving power while the program idles, without touching a running
// dictation: the own process's efficiency mode in deep idle (the model
// unloaded, no recording), left at the first key press; and, on hybrid
// processors, no more recognition threads than performance cores, since a
// thread on an efficiency core slows the whole recognition. Only a change of
// the mode reaches the system. Nothing here raises.
namespace quorvel::stromsparen {

// The efficiency class of every physical core in a processor record buffer,
// in buffer order; a damaged buffer gives the classes before the damage.
std::vector<int> parse_kernpuffer(const std::vector<std::uint8_t>& puffer) noexcept;

// How many cores have the highest class; none for one kind of core or none.
std::optional<int> leistungskerne_aus(const std::vector<int>& klassen) noexcept;

// This machine's performance cores, measured once and remembered (none
// included); `lesen` replaces the system's buffer and is never remembered.
std::optional<int> leistungskerne(const std::function<std::vector<std::uint8_t>()>& lesen = {}) noexcept;

// `bisher` lowered to the performance cores, at least 1.
int thread_zahl(int bisher, std::optional<int> p_kerne) noexcept;

// True when the mode now is as wanted. `setzen` replaces the system's
// setter (true when accepted); a refused or failing change keeps the mode
// as it was, so the next call asks again.
bool effizienzmodus(bool an, const std::function<bool(bool)>& setzen = {}) noexcept;
bool ist_an() noexcept;

// Test seam: the mode as not known, so the next call asks the system, and
// the core count unmeasured.
void vergessen();

}  // namespace quorvel::stromsparen
