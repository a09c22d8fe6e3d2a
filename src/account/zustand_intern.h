#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "account/lesebuendel.h"

// What the state file and the read bundle share inside the account client.
namespace quorvel::account::intern {

// Serialises every read and write of account.bin in this process, and every
// read, modify and save of a component.
std::recursive_mutex& state_lock();

// Counts this process's writes, removals and mirror takeovers of
// account.bin; only ever raised, under state_lock, before the file is touched.
std::uint64_t schreibstand() noexcept;

// The plain text of a protected file and the form it lay in: "neu" (under
// `entropie`), "alt" (without one, earlier versions) or "klartext" (the
// JSON text itself, a run without protection); none when nothing opens it.
inline constexpr const char* FORM_NEU = "neu";
std::pair<std::optional<std::string>, std::string> entschluesseln(const std::string& roh,
                                                                   std::span<const std::uint8_t> entropie);
// Whether this system can protect data at all (asked once).
bool schutz_verfuegbar();

// This thread's read bundle.
struct Buendel {
  bool aktiv = false;
  Erbe ergebnis;
};
Buendel& buendel();

}  // namespace quorvel::account::intern
