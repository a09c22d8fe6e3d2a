#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

// Two safeguards so that no server outlives the application: every server
// child joins one kill-on-close job of this process, and the dictation
// server's id is kept in a PID file that the next start clears up.
namespace quorvel::whispercpp {

// Attaches the process to the job (created on first use). True only when it
// really is in the job afterwards; each failure is one log line. Never throws.
bool assign_to_kill_job(int pid) noexcept;

// Test seam: forgets the job so the next attachment creates one again (the
// old job stays open, as it would in a real process).
void kill_job_vergessen();

// whisper-server.pid in the app-data folder, computed at each call.
std::filesystem::path pid_file();

// Writes the id in decimal digits without a line end; file errors ignored.
void pid_datei_schreiben(const std::filesystem::path& datei, int pid) noexcept;

// Deletes the PID file when it names `pid` (or names nothing readable), so
// stopping one engine never removes another engine's record. Never throws.
void pid_datei_freigeben(const std::filesystem::path& datei, int pid) noexcept;

// Ends a process left behind under a recorded id when its image name
// contains `basisname` (terminate, wait up to `warten`, then kill) and deletes
// the file on every path. Errors are swallowed.
void orphan_beenden(const std::filesystem::path& datei, std::string_view basisname,
                    std::chrono::milliseconds warten) noexcept;

// At program start, before any engine is built: the orphans of the whisper
// server and of the Qwen server. Throws only when the app-data folder cannot
// be determined.
void cleanup_orphans(std::chrono::milliseconds warten = std::chrono::seconds(3));

}  // namespace quorvel::whispercpp
