#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

// Holding Discord's push-to-mute key (F24) for one recording cycle, as the
// dictation uses it. The guard serialises its own work, so the interface
// thread and one worker may call it at the same time.
namespace quorvel::discord_pushmute {

// A failure of the guard; what() is a text key the receiver translates
// ("discord.setup.error.release", ...).
class PushMuteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PushMuteGuard {
 public:
  virtual ~PushMuteGuard() = default;
  // Holds the key and records the ownership in the journal.
  virtual void beginnen() = 0;
  // Lets the key go and clears the journal; afterwards held() tells whether
  // the key is still down.
  virtual void beenden() = 0;
  // Checks that the held key and Discord's processes are as expected.
  virtual void kontrollieren() = 0;
  // Repairs the running protection; true when Discord is muted as far as the
  // system can tell. Never releases the key.
  virtual bool nachfuehren() noexcept = 0;
  virtual bool held() const = 0;
  virtual std::filesystem::path path() const = 0;
};

// The guard of this system. Discord's absence is allowed: where Discord does
// not run (always here, where it cannot be had) holding succeeds without
// pressing a key.
std::shared_ptr<PushMuteGuard> make_guard(const std::filesystem::path& journal);

}  // namespace quorvel::discord_pushmute
