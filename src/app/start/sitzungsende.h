#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <string>

class QApplication;

// A running dictation's raw backup survives logging off, shutting down and
// sleep: as soon as the session end or the sleep is announced, every
// running backup is flushed to disk and its side file marks why; a session
// end that is withdrawn takes the marks back. Short, because the system
// waits for the answer, and it never throws.
namespace quorvel::start::sitzungsende {

inline constexpr const char* GRUND_HERUNTERFAHREN = "herunterfahren";
inline constexpr const char* GRUND_ABMELDEN = "abmelden";
inline constexpr const char* GRUND_SCHLAFMODUS = "schlafmodus";
// Seconds: the most one backup is given, and the budget of one run.
inline constexpr double FLUSH_ZEIT_S = 1.5;
inline constexpr double GESAMT_ZEIT_S = 2.5;

// The reason word a message carries; empty for any other message.
std::string grund_aus_meldung(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam) noexcept;
// True exactly when the session does not end after all.
bool ende_abgebrochen(std::uint32_t nachricht, std::uintptr_t wparam) noexcept;

// Flushes and marks every running backup; how many confirmed the flush.
int sichern(const std::string& grund) noexcept;
// Takes the mark back from every running backup; how many it took back.
int abgebrochen() noexcept;

struct Zuletzt {
  std::string grund;
  int n = 0;
};
// The last flush run, for probes.
Zuletzt zuletzt();

class Filter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;
};

// Installs the native filter and the commit-data handler; true when the
// filter is installed.
bool einhaengen(QApplication& app) noexcept;

}  // namespace quorvel::start::sitzungsende
