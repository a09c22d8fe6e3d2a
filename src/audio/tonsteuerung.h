#pragma once

#include <nlohmann/json_fwd.hpp>

// The ducking controller as the dictation reaches it: it lowers, mutes or
// pauses other programs' audio while the user dictates. Each call only
// queues its command for the controller's own audio thread and returns at
// once; restoring more than once has no further effect. None of them raises.
namespace quorvel::tonsteuerung {

class Tonsteuerung {
 public:
  // The longest the quit sequence waits for the restore by default.
  static constexpr double BEENDEN_FRIST_S = 2.0;

  virtual ~Tonsteuerung() = default;
  // Takes over the ducking settings; a running dictation keeps those of its
  // start.
  virtual void configure(const nlohmann::ordered_json&) {}
  // At dictation start.
  virtual void absenken() = 0;
  // At every end of a recording: with hold time and volume ramp, which
  // protect the end tone.
  virtual void zurueck() = 0;
  // For aborts with no end tone to protect: without hold time or ramp.
  virtual void sofort_zurueck() = 0;
  // At quit: restores at once, removes the journal, ends the audio thread;
  // waits at most max(0.1, frist) seconds.
  virtual void beenden(double /*frist*/ = BEENDEN_FRIST_S) {}
};

}  // namespace quorvel::tonsteuerung
