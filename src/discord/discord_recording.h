#pragma once

#include <string>

// What the dictation asks before it holds the mute key, and which notice a
// reason not to hold it deserves.
namespace quorvel::discord_recording {

inline constexpr const char* JOURNAL_DATEI = "discord_f24_journal.json";

struct Eingabelage {
  bool cancelled = false;
  bool shutdown = false;
  // The setting discord_automute.
  bool automute = false;
  std::string ptt_key;
  std::string toggle_key;
};

// Raises discord_pushmute::PushMuteError with the reason key when the key may
// not be held now: "discord.setup.error.cancelled" (withdrawn, quitting or
// switched off), "discord.setup.error.conflict" (a shortcut uses F24 itself).
void before_input(const Eingabelage& lage);

// The translation key of the notice a reason gets; empty when none is due.
std::string hint_key(const std::string& grund);

}  // namespace quorvel::discord_recording
