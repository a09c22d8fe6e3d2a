#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>

// The F24 ownership journal: a file that exists exactly while this program
// owns the held key (written before the key goes down, removed once it is
// up), so that a key a dead run left held can be released by the guardian,
// the next start or the next acquisition.
namespace quorvel::discord_pushmute {

class WindowsKeys;
class KeyLease;

// "discord_f24_journal.json" in the app data folder.
std::filesystem::path journal_path();

// Writes `data` atomically through the neighbour with the suffix ".new",
// creating the folder first. Every failure raises.
void write_journal(const std::filesystem::path& path, const nlohmann::ordered_json& data);

struct RecoverOptions {
  // The key sender; none: a new WindowsKeys without a hook.
  WindowsKeys* keys = nullptr;
  // Whether the writer (process id, start time) still runs; none: the
  // ducking guardian's own process test.
  std::function<bool(long long, long long)> alive;
  // The caller holds the key lease already.
  bool owned_lease = false;
  // Takes the lease; none: a KeyLease.
  std::function<std::unique_ptr<KeyLease>()> lease_factory;
};

// Releases the key a dead owner left held and removes its journal: true
// when it did, false when there was no journal. A journal that cannot be
// read or parsed raises that failure; one that is not ours raises
// PushMuteError "discord.setup.error.storage", a living owner (or the lease
// held elsewhere) "discord.setup.error.busy"; the file stays in each case.
// A failed key-up or deletion passes on, with the lease given back.
bool recover(const std::filesystem::path& path, const RecoverOptions& options = {});

}  // namespace quorvel::discord_pushmute
