#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/process.h"

// Two safeguards so that no server outlives the application: every server
// child joins one kill-on-close job of this process, and what identifies the
// dictation server is kept in a PID file that the next start clears up.
namespace quorvel::whispercpp {

// What a failure line of the job names: the log area of the server's owner
// and the consequence each line ends with.
struct JobTexte {
  std::string_view bereich;
  std::string_view folge;
};
inline constexpr JobTexte SERVER_JOB_TEXTE{"whispercpp", "der Server stirbt bei einem Absturz von Quorvel nicht mit"};

// Attaches the process to the job (created on first use). True only when it
// really is in the job afterwards; each failure is one log line. Never throws.
bool assign_to_kill_job(int pid, const JobTexte& texte = SERVER_JOB_TEXTE) noexcept;

// Test seam: forgets the job so the next attachment creates one again (the
// old job stays open, as it would in a real process).
void kill_job_vergessen();

// whisper-server.pid in the app-data folder, computed at each call.
std::filesystem::path pid_file();

// Records what identifies the running process `pid` (id, start time, image),
// so a later start never takes a process that reused the id for it. Nothing
// is written for a process that has already ended; file errors are ignored.
void pid_datei_schreiben(const std::filesystem::path& datei, int pid) noexcept;

// The recorded identity; absent when the file cannot be read, id 0 when it
// holds no record. A bare id, as earlier versions wrote, reads without start
// time and image: it cannot be verified, so it never matches a process.
std::optional<platform::ProcessIdentity> pid_datei_lesen(const std::filesystem::path& datei);

// Deletes the PID file when it names `pid` (or names nothing readable), so
// stopping one engine never removes another engine's record. Never throws.
void pid_datei_freigeben(const std::filesystem::path& datei, int pid) noexcept;

// Ends the process recorded in `datei` when it still is the recorded one
// and its image name contains `basisname` (terminate, wait up to `warten`,
// then kill), and deletes the file on every path. Errors are swallowed.
void orphan_beenden(const std::filesystem::path& datei, std::string_view basisname,
                    std::chrono::milliseconds warten) noexcept;

// At program start, before any engine is built: the orphans of the whisper
// server and of the Qwen server. Throws only when the app-data folder cannot
// be determined.
void cleanup_orphans(std::chrono::milliseconds warten = std::chrono::seconds(3));

}  // namespace quorvel::whispercpp
