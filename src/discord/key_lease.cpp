#include "discord/key_lease.h"

#include <unistd.h>

#include <system_error>

#include "core/file_ops.h"
#include "platform/known_folders.h"

#include "discord/push_mute.h"
#include "platform/byte_lock.h"

namespace quorvel::discord_pushmute {

namespace {

// XDG_RUNTIME_DIR is the user's own (0700); without one a private folder
// of this user below the temporary folder takes its place.
std::filesystem::path laufzeit_ordner() {
  const auto xdg = platform::raw_environment_variable("XDG_RUNTIME_DIR");
  if (xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) return *xdg;
  const auto ordner = std::filesystem::temp_directory_path() / ("quorvel-" + std::to_string(::getuid()));
  if (const auto fehler = file_ops::create_private_directory(ordner)) throw std::system_error(fehler, "runtime folder");
  return ordner;
}

}  // namespace

std::filesystem::path lease_path() { return laufzeit_ordner() / "QuorvelDiscordF24.lock"; }

KeyLease::KeyLease() {
  auto lock = std::make_unique<platform::ByteLock>(lease_path(), '0', true);
  if (!lock->try_lock()) throw PushMuteError("discord.setup.error.busy");
  handle_ = std::move(lock);
}

KeyLease::~KeyLease() { close(); }

void KeyLease::close() noexcept { handle_.reset(); }

}  // namespace quorvel::discord_pushmute
