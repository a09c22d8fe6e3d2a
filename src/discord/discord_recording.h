#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// What the dictation asks before it holds the mute key, and which notice a
// reason not to hold it deserves.
namespace quorvel::discord_recording {

inline constexpr const char* JOURNAL_DATEI = "discord_f24_journal.json";
inline constexpr double RENEW_PAUSE_S = 300.0;
inline constexpr double RENEW_WAIT_S = 0.3;

struct Eingabelage {
  bool cancelled = false;
  bool shutdown = false;
  // The setting discord_automute.
  bool automute = false;
  std::string ptt_key;
  std::string toggle_key;
  // The Discord set-up on the settings page is open or busy.
  bool setup_busy = false;
  // Whether a valid set-up proof exists for these settings; none: no proof.
  std::function<bool()> nachweis;
  // Rewrites an older proof under the stable identity; never fails.
  std::function<void()> migrieren;
  // A brief silent renewal of a missing proof (see Erneuerung); none: none.
  std::function<bool()> erneuern;
};

// Raises discord_pushmute::PushMuteError with the reason key when the key may
// not be held now, in this order: "discord.setup.error.cancelled" (withdrawn,
// quitting or switched off), "discord.setup.error.busy" (the set-up is at
// work), "discord.setup.awaiting_approval", "discord.setup.error.conflict"
// (a shortcut uses F24 itself), "discord.setup.error.unverified" (no proof).
// `erneuern` (only on the protection worker) migrates an old proof and may
// renew a missing one briefly.
void before_input(const Eingabelage& lage, bool erneuern = false);

// Whether a dictation shortcut uses F24: "f24" with no letter or digit
// (ASCII) on either side, case ignored.
bool has_f24_conflict(const std::string& ptt_key, const std::string& toggle_key);

// The translation key of the notice a reason gets; empty when none is due.
std::string hint_key(const std::string& grund);
// The notice's text: `t` applied to hint_key, empty when none is due.
std::string hint_text(const std::string& grund, const std::function<std::string(const std::string&)>& t);
// Hands `grund` to the report point where there is one; whatever that
// raises goes no further.
void melden(const std::function<void(const std::string&)>& report, const std::string& grund) noexcept;

// The silent renewal of a missing proof: one attempt at most every
// RENEW_PAUSE_S, waited for at most RENEW_WAIT_S. The attempt runs on the
// owned thread "discord-nachweis" (one at a time, joined by the
// destructor); a late answer is dropped, but the proof it writes stays.
class Erneuerung {
 public:
  // `renew_evidence` reads Discord's profile and writes the proof again
  // when our binding stands; `uhr` gives monotonic seconds; `warten` is
  // how long a caller waits for the answer.
  Erneuerung(std::function<bool()> renew_evidence, std::function<double()> uhr, double warten = RENEW_WAIT_S);
  ~Erneuerung();
  Erneuerung(const Erneuerung&) = delete;
  Erneuerung& operator=(const Erneuerung&) = delete;

  bool renew_briefly();

 private:
  struct Postfach;
  std::function<bool()> renew_;
  std::function<double()> uhr_;
  double warten_;
  std::atomic<double> erneuert_um_{-1.0};  // < 0: never
  std::jthread faden_;
};

}  // namespace quorvel::discord_recording
