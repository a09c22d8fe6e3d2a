#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The one-click diagnostic package: a zip archive of the logs' technical
// summaries, filtered copies of the dictation journal, the settings and
// three state files, and a short system description. It reads only what is
// on disk, writes one file, and never holds a log line, a dictated text or a
// crash dump.
namespace quorvel::diagnose_paket {

inline constexpr std::int64_t STANDARD_MAX_BYTES = 2500000;
inline constexpr std::int64_t QUORVEL_LOG_ZEILEN = 2000;
inline constexpr std::int64_t WHISPERCPP_LOG_ZEILEN = 500;
inline constexpr std::int64_t LESE_MAX_BYTES = 4194304;

const std::vector<std::string>& JOURNAL_FELDER();
const std::vector<std::string>& POSITIVLISTE_CONFIG();

// Builds the archive at `ziel` (missing folders made, an old file replaced)
// and returns `ziel`, whether or not it could be written; the caller tests
// that the file exists. Never raises.
std::filesystem::path bauen(const std::filesystem::path& ziel, const std::filesystem::path& appdata,
                            const std::filesystem::path& localappdata, std::int64_t max_bytes = STANDARD_MAX_BYTES);
// appdata/diagnose/diagnose-<local time>.zip; creates nothing.
std::filesystem::path standard_ziel(const std::filesystem::path& appdata);

struct Eintrag {
  std::string name;
  std::string inhalt;
};
// The entries before the cap, in their order ("system.txt" not among them).
std::vector<Eintrag> _sammeln(const std::filesystem::path& appdata);
// Halves or removes the largest shortenable entry until the package fits,
// at most 40 rounds.
void _begrenzen(std::vector<Eintrag>& dateien, std::size_t system_groesse, std::int64_t max_bytes);

}  // namespace quorvel::diagnose_paket
