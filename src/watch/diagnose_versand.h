#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The shared send state of diagnostic reports to the feedback mailbox: one
// send at a time and a pause after a success. Plain logic; the interface's
// object around it (watch/qt/diagnose_versand.h) carries ends of sends to
// its own thread and drives the countdown.
namespace quorvel::diagnose_versand {

inline constexpr double PAUSE_S = 30.0;
inline constexpr const char* OHNE_NETZ = "konto.err.offline";

struct Stand {
  // "", "sendet", "gesendet" or "fehler".
  std::string status;
  // The message key of the last failure.
  std::string fehler;
  // Whole seconds of pause left.
  int rest = 0;
  bool operator==(const Stand&) const = default;
};

class Zustand {
 public:
  explicit Zustand(std::function<double()> uhr = {}, double pause = PAUSE_S);

  // The new job number (1, 2, ...), or 0 while a send runs or the pause
  // after a success lasts. Any thread.
  std::int64_t beginnen();
  // Applies the end of job `auftrag`; true when anything changed (then the
  // pause runs on success). Ends of other jobs change nothing.
  bool abschliessen(std::int64_t auftrag, bool erfolg, const std::string& fehler);
  // Counts the pause down; true when `rest` or `status` changed.
  bool aktualisieren();
  // Whether a pause is still being counted down.
  bool pause_laeuft() const;
  Stand stand() const;

 private:
  std::function<double()> uhr_;
  double pause_;
  mutable std::mutex lock_;
  Stand stand_;
  double bis_ = 0.0;
  std::int64_t auftrag_ = 0;
};

}  // namespace quorvel::diagnose_versand
