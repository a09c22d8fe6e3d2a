#include "discord/push_mute.h"

#include <map>
#include <system_error>

#include "audio/ducking/journal.h"
#include "audio/ducking/waechter.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/zufall.h"
#include "discord/event_tag.h"
#include "discord/f24_journal.h"
#include "discord/key_lease.h"
#include "discord/pushmute/erkennung.h"
#include "platform/process.h"

namespace quorvel::discord_pushmute {
namespace {

[[noreturn]] void grund(const char* key) { throw PushMuteError(key); }

// One guardian per journal path in this process: every guard on the same
// journal (the controller's, each set-up key press) shares it, instead of
// starting one more that would wait for this program for ever.
struct Waechter {
  long long pid = 0;
  long long start = 0;
};
std::mutex& register_sperre() {
  static std::mutex m;
  return m;
}
std::map<std::string, Waechter>& waechter_register() {
  static std::map<std::string, Waechter> r;
  return r;
}

long long geteilter_waechter(const std::string& pfad, double warten) {
  const std::lock_guard lock(register_sperre());
  Waechter& w = waechter_register()[pfad];
  if (w.pid > 0 && daempfung::_lebt(w.pid, w.start)) return w.pid;
  w.pid = daempfung::starte_waechter(pfad, warten);
  w.start = w.pid > 0 ? daempfung::_startzeit(w.pid) : 0;
  return w.pid;
}

}  // namespace

bool available_for_use() noexcept { return PRODUCT_APPROVED; }

F24Guard::F24Guard(GuardOptions options) : options_(std::move(options)) {
  if (options_.path.empty()) options_.path = journal_path();
}

F24Guard::~F24Guard() = default;

bool F24Guard::held() const {
  const std::lock_guard lock(lock_);
  return held_;
}

bool F24Guard::active() const {
  const std::lock_guard lock(lock_);
  return active_;
}

void F24Guard::set_before_input(std::function<void()> before_input) {
  const std::lock_guard lock(lock_);
  options_.before_input = std::move(before_input);
}

ProcessMap F24Guard::probe() const {
  return options_.process_probe ? options_.process_probe() : discord::pushmute::processes();
}

bool F24Guard::guardian_alive() const {
  return options_.alive ? options_.alive(watcher_pid_, watcher_start_) : daempfung::_lebt(watcher_pid_, watcher_start_);
}

void F24Guard::acquire() {
  const std::lock_guard lock(lock_);
  if (active_) {
    if (!held_ && owned_journal_) grund("discord.setup.error.release");
    pressed_again_ = false;
    watcher_kicked_ = false;
    return;
  }
  if (owned_journal_) grund("discord.setup.error.release");
  pressed_again_ = false;
  watcher_kicked_ = false;
  processes_ = probe();
  if (processes_.empty()) {
    if (!options_.allow_absent) grund("discord.setup.error.discord");
    active_ = true;
    return;
  }
  lease_ = options_.lease_factory ? options_.lease_factory() : std::make_unique<KeyLease>();
  try {
    if (!options_.keys) options_.keys = std::make_shared<WindowsKeys>(options_.windows_state);
    std::error_code ec;
    if (std::filesystem::exists(options_.path, ec)) {
      recover(options_.path, RecoverOptions{.keys = options_.keys.get(), .alive = options_.alive, .owned_lease = true, .lease_factory = {}});
    }
    if (options_.keys->down()) grund("discord.setup.error.conflict");
    const long long startzeit =
        options_.identity ? options_.identity() : daempfung::_startzeit(platform::current_process_id());
    if (startzeit <= 0) grund("discord.setup.error.key");
    const nlohmann::ordered_json eintrag{{"typ", "discord_f24"},
                                         {"vk", VK_F24},
                                         {"tag", EVENT_TAG},
                                         {"pending", true},
                                         {"pid", platform::current_process_id()},
                                         {"startzeit", startzeit},
                                         {"ownership", zufall::uuid4_hex()}};
    write_journal(options_.path, eintrag);
    owned_journal_ = eintrag;
    if (watcher_pid_ == 0 || !guardian_alive()) {
      const std::string pfad = options_.path.string();
      watcher_pid_ = options_.watcher ? options_.watcher(pfad) : geteilter_waechter(pfad, 1.5);
      if (watcher_pid_ == 0) grund("discord.setup.error.key");
      watcher_start_ = daempfung::_startzeit(watcher_pid_);
      if (watcher_start_ == 0 || !guardian_alive()) grund("discord.setup.error.key");
    }
    if (options_.before_input) options_.before_input();
    if (probe() != processes_) grund("discord.setup.error.discord");
    std::vector<int> pids;
    for (const auto& [pid, zeit] : processes_) pids.push_back(pid);
    options_.keys->verify_targets(pids);
    held_ = true;
    options_.keys->send();
    active_ = true;
  } catch (...) {
    // The undo gives back what this call took; its own failure wins.
    release();
    throw;
  }
}

void F24Guard::release() {
  const std::lock_guard lock(lock_);
  std::exception_ptr fehler;
  try {
    if (held_) {
      options_.keys->send(true);
      held_ = false;
    }
    if (owned_journal_) {
      std::string text;
      const auto f = file_ops::read(options_.path, text);
      if (f && f != std::errc::no_such_file_or_directory) throw std::system_error(f, "journal read");
      if (!f) {
        if (json_text::parse(text) != *owned_journal_) grund("discord.setup.error.release");
        const auto weg = file_ops::remove(options_.path);
        if (weg && weg != std::errc::no_such_file_or_directory) throw std::system_error(weg, "journal remove");
      }
      owned_journal_.reset();
    }
    active_ = false;
  } catch (...) {
    fehler = std::current_exception();
  }
  if (!held_ && !owned_journal_ && lease_) {
    lease_->close();
    lease_.reset();
  }
  if (fehler) std::rethrow_exception(fehler);
}

void F24Guard::kontrollieren() {
  const std::lock_guard lock(lock_);
  if (!active_) grund("discord.setup.error.key");
  if (probe() != processes_) grund("discord.setup.error.discord");
  if (held_ && !options_.keys->down()) grund("discord.setup.error.key");
  if (held_ && !guardian_alive()) grund("discord.setup.error.key");
}

bool F24Guard::nochmal_gedrueckt() noexcept {
  if (pressed_again_) return false;
  pressed_again_ = true;
  try {
    if (!processes_.empty()) {
      std::vector<int> pids;
      for (const auto& [pid, zeit] : processes_) pids.push_back(pid);
      options_.keys->verify_targets(pids);
    }
    options_.keys->send();
    return options_.keys->down();
  } catch (...) {
    return false;
  }
}

bool F24Guard::nachfuehren() noexcept {
  bool ergebnis = false;
  bool waechter_fehlt = false;
  {
    const std::lock_guard lock(lock_);
    if (!active_) return false;
    ProcessMap current;
    try {
      current = probe();
    } catch (...) {
      return false;
    }
    if (current != processes_) {
      bool gemeinsam = false;
      for (const auto& [pid, zeit] : current) {
        for (const auto& [alt, z] : processes_) gemeinsam = gemeinsam || pid == alt;
      }
      const bool restarted = !current.empty() && !gemeinsam;
      processes_ = current;
      if (held_ && restarted && !nochmal_gedrueckt()) return false;
    }
    if (!held_) return true;
    try {
      waechter_fehlt = !guardian_alive();
    } catch (...) {
    }
    try {
      ergebnis = options_.keys->down() || nochmal_gedrueckt();
    } catch (...) {
      ergebnis = false;
    }
  }
  if (waechter_fehlt) waechter_anstossen();
  return ergebnis;
}

void F24Guard::waechter_anstossen() noexcept {
  try {
    const std::string pfad = options_.path.string();
    bool schon;
    {
      const std::lock_guard lock(lock_);
      schon = watcher_kicked_;
      watcher_kicked_ = true;
    }
    long long pid = 0;
    if (schon) {
      if (options_.watcher) return;
      pid = daempfung::waechter_pid_lesen(pfad, 0.0);
    } else {
      pid = options_.watcher ? options_.watcher(pfad) : geteilter_waechter(pfad, 0.0);
    }
    if (pid == 0) return;
    const long long start = daempfung::_startzeit(pid);
    const std::lock_guard lock(lock_);
    watcher_pid_ = pid;
    watcher_start_ = start;
  } catch (...) {
  }
}

std::shared_ptr<PushMuteGuard> make_guard(const std::filesystem::path& journal, GuardOptions options) {
  options.path = journal;
  options.allow_absent = true;
  return std::make_shared<F24Guard>(std::move(options));
}

}  // namespace quorvel::discord_pushmute
