#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Keeping running dictation backups whole when the user session ends or the
// machine sleeps: the announcements are recognised from the native message,
// and a bounded flush run forces every running backup to disk and marks it
// with the reason; a withdrawn end takes the marks back. Never throws.
namespace quorvel::sitzungsende {

inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uintptr_t PBT_APMSUSPEND = 4;
inline constexpr std::uint64_t ENDSESSION_LOGOFF = 0x80000000u;
inline constexpr const char* GRUND_HERUNTERFAHREN = "herunterfahren";
inline constexpr const char* GRUND_ABMELDEN = "abmelden";
inline constexpr const char* GRUND_SCHLAFMODUS = "schlafmodus";
inline constexpr double FLUSH_ZEIT_S = 1.5;
inline constexpr double GESAMT_ZEIT_S = 2.5;
inline constexpr double MINDEST_ZEIT_S = 0.05;

// The reason word a message carries, empty when it is none of ours.
std::string grund_aus_meldung(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam);
// The session does not end after all (the end message with wParam 0).
bool ende_abgebrochen(std::uint32_t nachricht, std::uintptr_t wparam);

// One running backup as a run sees it.
struct Ziel {
  std::function<bool(const std::string& grund, double zeit_s)> sichern;
  std::function<bool()> fortgesetzt;
};
using Quelle = std::function<std::vector<Ziel>()>;
using Uhr = std::function<std::chrono::steady_clock::time_point()>;

// The running dictation backups.
std::vector<Ziel> laufende_sicherungen();

// Flushes every backup within GESAMT_ZEIT_S, each given at most FLUSH_ZEIT_S
// and at least MINDEST_ZEIT_S; returns how many confirmed. A failing backup
// is skipped, a failing list ends the run with the count reached.
int sichern(const std::string& grund, const Quelle& quelle = laufende_sicherungen,
            const Uhr& uhr = [] { return std::chrono::steady_clock::now(); }) noexcept;
// Takes the reason marks back; how many were taken back.
int abgebrochen(const Quelle& quelle = laufende_sicherungen) noexcept;

struct Zuletzt {
  std::string grund;
  int n = 0;
};
Zuletzt zuletzt();

// Runs what a native message asks for: a flush run for a reason, a
// withdrawal for a withdrawn end, nothing else. Never consumes the message.
void melde(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam,
           const Quelle& quelle = laufende_sicherungen) noexcept;

}  // namespace quorvel::sitzungsende
