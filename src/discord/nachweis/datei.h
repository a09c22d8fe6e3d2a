#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

// The set-up proof file discord_setup.json as every reader and writer in
// this process shares it: one re-entrant lock over all proof reads and
// writes, and the paths whose last write here failed, which no reader trusts
// until a write to them succeeds. Qt-free; only core below it.
namespace quorvel::discord_einrichtung {

inline constexpr const char* NACHWEIS_DATEI = "discord_setup.json";
inline constexpr int SCHEMA = 1;

// The path as Windows compares it: absolute, lower case, backslashes, so
// every way of writing one file shares one entry.
std::string evidence_key(const std::filesystem::path& pfad);

// Holds the proof lock for one read of `pfad`; usable() is false while the
// path is blocked. Everything that decides on the file's content happens
// inside one such scope.
class EvidenceReadGuard {
 public:
  explicit EvidenceReadGuard(const std::filesystem::path& pfad);
  bool usable() const { return usable_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  bool usable_ = false;
};

// Writes `daten` as the whole proof file (one line, non-ASCII kept, key
// order kept), atomically and under the proof lock, and opens the path for
// readers again. False on a file-system error, with the old file whole and
// the blocked state unchanged; the write lock's refusal and every other error
// pass to the caller.
bool write_evidence(const std::filesystem::path& pfad, const nlohmann::ordered_json& daten);

// The set-up's own write: under the proof lock the path is blocked first and
// opened again only when `schreiben` answers true, so a reader never trusts
// a file whose write failed or is still under way. What `schreiben` raises
// passes on and leaves the path blocked.
bool persist_evidence(const std::filesystem::path& pfad, const std::function<bool()>& schreiben);

// The bytes of a proof record: the standard one-line form, non-ASCII raw.
std::string evidence_text(const nlohmann::ordered_json& daten);
// Creates the folder and replaces the file with `daten` through core's
// atomic helper; the operating-system error, empty on success.
std::error_code write_evidence_file(const std::filesystem::path& pfad, const nlohmann::ordered_json& daten);

// Strictly the JSON literal true (not 1, not "true", not missing).
bool ist_wahr(const nlohmann::ordered_json& objekt, const char* schluessel);
// A text member equal to `wert`; any other type is no match.
bool ist_text(const nlohmann::ordered_json& objekt, const char* schluessel, const char* wert);

}  // namespace quorvel::discord_einrichtung
