#include "discord/key_lease.h"

#include "discord/push_mute.h"
#include "platform/byte_lock.h"

namespace quorvel::discord_pushmute {

std::filesystem::path lease_path() { return std::filesystem::temp_directory_path() / "QuorvelDiscordF24.lock"; }

KeyLease::KeyLease() {
  auto lock = std::make_unique<platform::ByteLock>(lease_path(), '0');
  if (!lock->try_lock()) throw PushMuteError("discord.setup.error.busy");
  handle_ = std::move(lock);
}

KeyLease::~KeyLease() { close(); }

void KeyLease::close() noexcept { handle_.reset(); }

}  // namespace quorvel::discord_pushmute
