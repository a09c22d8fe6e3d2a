#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "discord/windows_keys.h"

// Holding Discord's push-to-mute key (F24) for one recording cycle, as the
// dictation uses it. The guard serialises its own work, so the interface
// thread and one worker may call it at the same time.
namespace quorvel::discord_pushmute {

class KeyLease;

// A failure of the guard; what() is a text key the receiver translates
// ("discord.setup.error.release", ...).
class PushMuteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Discord muting is offered in every run.
inline constexpr bool PRODUCT_APPROVED = true;
bool available_for_use() noexcept;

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

// pid -> creation time of each running Discord process.
using ProcessMap = std::vector<std::pair<int, double>>;

struct GuardOptions {
  std::filesystem::path path;  // empty: journal_path()
  // The key sender; none: the first acquisition makes one with windows_state.
  std::shared_ptr<WindowsKeys> keys;
  std::function<ProcessMap()> process_probe;  // none: the running Discord processes
  std::function<std::unique_ptr<KeyLease>()> lease_factory;  // none: a KeyLease
  // Starts the guardian for the journal path, its pid (0: none found);
  // none: the ducking guardian, one per journal path in this process.
  std::function<long long(const std::string&)> watcher;
  std::function<long long()> identity;  // the owner's start time; none: this process's
  std::function<bool(long long, long long)> alive;  // none: the guardian's process test
  bool allow_absent = false;
  // Runs before the key goes down; raises PushMuteError to refuse it now.
  std::function<void()> before_input;
  WindowsState windows_state;
};

// Holds F24 from acquire to release, with the global lease, a journal
// entry and a guardian in place before the key goes down.
class F24Guard final : public PushMuteGuard {
 public:
  explicit F24Guard(GuardOptions options = {});
  ~F24Guard() override;

  void acquire();
  void release();
  void beginnen() override { acquire(); }
  void beenden() override { release(); }
  void kontrollieren() override;
  bool nachfuehren() noexcept override;
  bool held() const override;
  std::filesystem::path path() const override { return options_.path; }
  bool active() const;
  void set_before_input(std::function<void()> before_input);

 private:
  bool guardian_alive() const;
  bool nochmal_gedrueckt() noexcept;
  void waechter_anstossen() noexcept;
  ProcessMap probe() const;

  GuardOptions options_;
  mutable std::recursive_mutex lock_;
  std::unique_ptr<KeyLease> lease_;
  bool held_ = false;
  std::optional<nlohmann::ordered_json> owned_journal_;
  bool active_ = false;
  ProcessMap processes_;
  long long watcher_pid_ = 0;
  long long watcher_start_ = 0;
  bool pressed_again_ = false;
  bool watcher_kicked_ = false;
};

// The controller's guard: the journal given, Discord's absence allowed.
std::shared_ptr<PushMuteGuard> make_guard(const std::filesystem::path& journal, GuardOptions options = {});

}  // namespace quorvel::discord_pushmute
