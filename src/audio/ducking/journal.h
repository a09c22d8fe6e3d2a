#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>


// The volume journal: the previous values of everything a lowering changed
// that the system keeps beyond our life, on disk before the first change and
// gone only once the values are back, so a healer in another run can still
// put them back after a crash.
namespace quorvel::daempfung {

// "ton_journal.json" in the app data folder, never in the program folder,
// which an update replaces while we run.
std::filesystem::path journal_pfad();
// The settings page's trial run keeps its own journal there, with no
// guardian watching it.
std::filesystem::path probe_pfad();
// The journal's neighbour files: `pfad` with `endung` appended.
std::filesystem::path neben(const std::filesystem::path& pfad, const char* endung);

// Atomically through journal path + ".neu"; false (with one warning) on failure.
bool _schreib_journal(const std::filesystem::path& pfad, const nlohmann::ordered_json& journal) noexcept;
// None when the file is missing, unreadable or no JSON.
std::optional<nlohmann::ordered_json> lies_journal(const std::filesystem::path& pfad) noexcept;
void loesch_journal(const std::filesystem::path& pfad) noexcept;

// Sets the journal's previous values again; the count of values put back.
// Failures reach the caller.
int _heile(const nlohmann::ordered_json& journal);

// The last net at the next start, for when the program and its healer died
// together: a short text for the start-up's line, empty when nothing was
// there. Without a path it heals the program's journal and then the trial
// run's, which only this net covers, their texts joined by "; ". Never
// raises.
std::string nachstart_heilen(const std::filesystem::path& pfad = {});

// What tells this run of a process from a later one under the same id
// (clock ticks after boot here); 0 when it cannot be read.
long long _startzeit(long long pid);
// Whether the process still runs; a start time of 0 compares the id only.
bool _lebt(long long pid, long long startzeit);

}  // namespace quorvel::daempfung
