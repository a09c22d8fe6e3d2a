#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "discord/push_mute.h"

// What the guided set-up does in Discord's own window: bring Discord to the
// front (starting the installed client when none runs), and press F24 once
// into a Discord that is unambiguously the active program, so its key
// recorder takes it. Windows delivering the key says nothing about what
// Discord made of it; the listening test proves that. Never clicks into
// Discord. Qt-free.
namespace quorvel::discord::pushmute {

inline constexpr double START_WAIT_S = 7.0;
inline constexpr double START_POLL_S = 0.1;
inline constexpr double KEY_DELAY_S = 4.0;
inline constexpr double KEY_HOLD_S = 0.1;

using discord_pushmute::ProcessMap;

// The release of the set-up key failed: the key may still be down, and the
// guard that holds it travels with the error so its release can be tried
// again. The release's own failure is the nested cause.
class SetupKeyReleaseError : public discord_pushmute::PushMuteError {
 public:
  explicit SetupKeyReleaseError(std::shared_ptr<discord_pushmute::PushMuteGuard> g)
      : PushMuteError("discord.setup.error.release"), guard(std::move(g)) {}
  std::shared_ptr<discord_pushmute::PushMuteGuard> guard;
};

// Restores the first visible top-level window of `running` and makes it the
// foreground window. False when `running` is empty or none of its processes
// has a visible window; PushMuteError "discord.setup.error.foreground" when
// the foreground then belongs to another process.
bool _focus_discord(const ProcessMap& running);

struct OeffnenOptionen {
  std::function<ProcessMap()> processes;  // none: processes()
  std::function<std::optional<std::filesystem::path>()> installed_exe;  // none: installed_exe()
  // Starts the installed client under the profile lock, tried without
  // waiting ("busy"), never while Discord's storage is held ("stop");
  // "discord" when the start fails.
  std::function<void(const std::filesystem::path& exe)> starten;
};

// True once a Discord window is the foreground window; false when Discord
// neither runs nor is installed (nothing started). A running Discord is
// never started a second time. PushMuteError "foreground", "busy", "stop",
// "discord", "permissions".
bool open_discord(const OeffnenOptionen& o);

struct TastenOptionen {
  std::shared_ptr<discord_pushmute::WindowsKeys> keys;  // none: a new one
  std::function<ProcessMap()> process_probe;  // none: processes()
  // Builds the guard that holds the key, with the check to run right before
  // it goes down; none: a plain F24 guard on `keys` and `process_probe`.
  std::function<std::shared_ptr<discord_pushmute::PushMuteGuard>(std::function<void()> before_input)>
      guard_factory;
  double delay = KEY_DELAY_S;
};

// Presses F24 for KEY_HOLD_S into Discord after `delay`, only while the
// same Discord processes run and one owns the foreground window, checked
// again inside the guard just before the key goes down. True once the key
// went down and up. PushMuteError "discord" (no Discord), "foreground";
// SetupKeyReleaseError when the key could not be let go.
bool send_setup_key(const TastenOptionen& o = {});

}  // namespace quorvel::discord::pushmute
