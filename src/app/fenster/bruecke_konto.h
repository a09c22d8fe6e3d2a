#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "account/account.h"

// The main bridge's access to the settings and the signed-in account: the
// fields behind it, the account key's standard leaderboard name and the
// owner checks of an explicit support action.
namespace quorvel::fenster::bruecke_konto {

// The account file as a read saw it: this process's writes of it, the
// account client's state generation (a new session or a sign-out), and its
// identity on disk (0 everywhere for a missing file).
struct DateiKennung {
  std::uint64_t schreibstand = 0;
  std::uint64_t generation = 0;
  bool vorhanden = false;
  std::uint64_t inode = 0;
  std::uint64_t groesse = 0;
  long long mtime_ns = 0;
  bool operator==(const DateiKennung&) const = default;
};
// The file's identity now; never raises.
DateiKennung datei_kennung() noexcept;

using Zustand = std::shared_ptr<const account::AccountState>;

// Settings and account access of the bridge.
struct Felder {
  // The last good snapshot: the newest state read from a readable account
  // file or from a missing one. Replaced whole, never changed in place.
  std::atomic<Zustand> letzter_guter;
  // What the last disk read gave for the file as it then was, so a getter
  // reads and decrypts account.bin again only when it changed.
  std::mutex lesung_sperre;
  std::optional<std::pair<DateiKennung, Zustand>> lesung;
  // The standard name made for an account, so the same name stays in use
  // even when the settings file cannot be written.
  std::mutex name_sperre;
  std::optional<std::pair<std::string, std::string>> standard_name_mem;  // (account key, name)
};

// The prefix of every generated leaderboard name.
inline constexpr std::string_view STANDARD_PRAEFIX = "dictator";
// "dictator-" and six lower-case hex digits from a strong random source.
std::string neuer_standard_name();
// Whether `name` (trimmed) is a generated one: "dictator" at its start.
bool ist_standard_name(std::string_view name) noexcept;

// -- Owner checks of an explicit support action: the action is sent with
//    the credentials of the session that was signed in at its start, never
//    with those of a session that came since.
struct SupportBesitz {
  std::uint64_t generation = 0;
  std::pair<std::string, std::string> identitaet;  // (sub, sid); empty without a session
  std::optional<account::AccountState> stand;
};

class _SupportSessionChanged : public std::runtime_error {
 public:
  _SupportSessionChanged() : std::runtime_error("An explicit support action never borrows another login's credentials.") {}
};

// Under the account client's state lock: its state generation, the session
// identity of the stored state and a copy of that state.
SupportBesitz _support_owner_snapshot();
// Whether the stored state still belongs to the snapshot: the generation
// and the session identity, read together under the state lock, unchanged.
bool _support_owner_current(const SupportBesitz& besitz);
// Raises _SupportSessionChanged unless the snapshot is current.
void _support_send_gate(const SupportBesitz& besitz);
// The snapshot's state with a token fresh enough to be accepted. Without a
// session the snapshot's copy as it is. A renewal of the snapshot's own
// session (the same sub and sid, read with the generation under the lock)
// passes, and the snapshot then holds the generation read with them, so
// the caller's later gates compare with it; any other change raises
// _SupportSessionChanged. Blocks for a refresh: worker threads only.
std::optional<account::AccountState> _support_owner_fresh(SupportBesitz& besitz);

}  // namespace quorvel::fenster::bruecke_konto
