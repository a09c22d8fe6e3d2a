#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quorvel::platform {
class Clock;
class InputApi;
}  // namespace quorvel::platform

// Discord's push-to-mute key as this program types it: F24 down and up
// through the platform's input, every event stamped with EVENT_TAG.
namespace quorvel::discord_pushmute {

inline constexpr std::uint16_t VK_F24 = 135;

// The Windows keys (91, 92) the keyboard hook counts as held by the user's
// hands; none while the hook does not run.
using WindowsState = std::function<std::optional<std::set<std::uint32_t>>()>;

class WindowsKeys {
 public:
  // Binds the platform's input as it is now; without one every send fails.
  explicit WindowsKeys(WindowsState windows_state = {});

  // Whether F24 is down in the system's key state, whoever pressed it.
  bool down() const;
  // Presses F24 (also when it is down already) or, with `release`, lets it
  // go. A press waits up to 0.3 s while a Windows key is held and the hook
  // does not agree on which; a release never waits. PushMuteError with
  // "discord.setup.error.key" / "discord.setup.error.windows_key" for a
  // press, "discord.setup.error.release" for a release.
  void send(bool release = false);

  // The process owning the foreground window; 0 when there is none.
  int foreground_pid() const;
  // Raises PushMuteError "discord.setup.error.permissions" when the own or
  // a target's integrity level cannot be read, a target cannot be opened,
  // or a target runs above this program (its input would be dropped).
  void verify_targets(const std::vector<int>& process_ids) const;

 private:
  void _send_with_windows(const std::set<std::uint32_t>& held);
  void einzeln(bool release);

  std::shared_ptr<platform::InputApi> input_;
  std::shared_ptr<platform::Clock> clock_;
  WindowsState windows_state_;
};

}  // namespace quorvel::discord_pushmute
