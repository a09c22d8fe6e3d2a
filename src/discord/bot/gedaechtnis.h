#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the bot program remembers about people, read from its own SQLite
// database and thinned on request while the bot may be writing it. Deleted
// rows are overwritten in the file and the WAL is emptied after each
// deletion, so no older copy lingers. The database and its table are the
// bot's: nothing here creates either. Includes only the standard library.
namespace quorvel::discord_bot::gedaechtnis {

inline constexpr int MAX_EINTRAEGE = 2000;
// How long a lock held by the bot is waited out before giving up.
inline constexpr double WARTEN_S = 3.0;

struct Eintrag {
  std::int64_t id = 0;
  std::string personId;
  std::string person;
  std::string text;
  std::int64_t zeit = 0;  // milliseconds; 0 when the bot left it empty
};

// First match wins: one entry, else all of one person, else everything.
struct Auswahl {
  std::optional<std::int64_t> eintrag;
  std::optional<std::string> person;
};

// Newest first, at most MAX_EINTRAEGE; empty when the file or the table is
// missing. Raises fehler::DiscordBotFehler "gedaechtnis" on any SQLite
// error, schreibsperre::SperreVerletzt for a protected folder under test.
std::vector<Eintrag> liste(const std::filesystem::path& db, double warten_s = WARTEN_S);

// The number of deleted entries; 0 when the file or the table is missing.
// A failed deletion is rolled back and raises "gedaechtnis"; a failed WAL
// checkpoint afterwards leaves the deletion standing.
int loeschen(const std::filesystem::path& db, const Auswahl& auswahl, double warten_s = WARTEN_S);

}  // namespace quorvel::discord_bot::gedaechtnis
