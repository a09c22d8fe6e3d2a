#pragma once

#include <cstdint>
#include <mutex>

#include "account/lesebuendel.h"

// What the state file and the read bundle share inside the account client.
namespace quorvel::account::intern {

// Serialises every read and write of account.bin in this process, and every
// read, modify and save of a component.
std::recursive_mutex& state_lock();

// Counts this process's writes, removals and mirror takeovers of
// account.bin; only ever raised, under state_lock, before the file is touched.
std::uint64_t schreibstand() noexcept;

// This thread's read bundle.
struct Buendel {
  bool aktiv = false;
  Erbe ergebnis;
};
Buendel& buendel();

}  // namespace quorvel::account::intern
