#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "account/lesebuendel.h"
#include "account/zaehlende_sperre.h"

// What the state file, the read bundle and the account client's operations
// share inside the account client.
namespace quorvel::account::intern {

// The re-entrant lock around every read and write of account.bin in this
// process and every read, modify and save of a component. It counts how
// deep the calling thread holds it, so the network paths can check that
// they never send under it.
using StateLock = ZaehlendeSperre<struct StateLockArt>;
StateLock& state_lock();

// Counts this process's writes, removals and mirror takeovers of
// account.bin; raised by schreibstand_weiter, under state_lock, right
// before the file is touched.
std::uint64_t schreibstand() noexcept;
void schreibstand_weiter() noexcept;
// Empties the decrypted-read cache; every writer and remover of
// account.bin calls it before and after touching the file, so a read running
// meanwhile cannot store what it read before.
void zs_verwerfen();

// Forgets the state kept for this run when the system has no data
// protection; every remover of account.bin calls it.
void laufzustand_vergessen();

// The path of account.bin in the account folder.
std::filesystem::path state_path();

// The identity of account.bin on disk now, without opening it.
Dateistempel zustand_stempel() noexcept;

// The stored state and the reason it is missing: "" (read), "fehlt" (no
// file, no mirror) or "kaputt" (data there but unreadable); through the
// thread's read bundle, the cache and the read log. Under state_lock.
std::pair<std::optional<AccountState>, std::string> lies_zustand();

// The write guard of the session this thread works on (the guard of
// _session_write_context): save_state asks it when its caller passes none.
std::function<bool()>& session_write_guard();

// This thread's read bundle.
struct Buendel {
  bool aktiv = false;
  Erbe ergebnis;
};
Buendel& buendel();

}  // namespace quorvel::account::intern
