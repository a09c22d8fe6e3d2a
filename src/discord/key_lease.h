#pragma once

#include <filesystem>
#include <memory>

namespace quorvel::platform {
class ByteLock;
}

// The one ownership of F24 among all of the user's processes: only the
// holder of this lease may press the key, write its journal or repair a
// journal that a dead owner left.
namespace quorvel::discord_pushmute {

// "QuorvelDiscordF24.lock" in the user's own runtime folder (not the data
// folder: every process of the user competes for it; and not a temporary
// folder other users can write, where another user's file could block the
// muting).
std::filesystem::path lease_path();

class KeyLease {
 public:
  // Takes the lease without waiting; PushMuteError
  // "discord.setup.error.busy" while another handle holds it, in this
  // process too. A lock file that cannot be opened or filled (a link in its
  // place included) raises std::system_error.
  KeyLease();
  ~KeyLease();
  KeyLease(const KeyLease&) = delete;
  KeyLease& operator=(const KeyLease&) = delete;

  // Gives the lease up; a second call does nothing.
  void close() noexcept;
  bool held() const noexcept { return handle_ != nullptr; }

 private:
  std::unique_ptr<platform::ByteLock> handle_;
};

}  // namespace quorvel::discord_pushmute
