#pragma once

// The ducking controller as the dictation reaches it: it lowers, mutes or
// pauses other programs' audio while the user dictates. Each call only
// queues its command for the controller's own audio thread and returns at
// once; restoring more than once has no further effect. The ducking
// controller itself is not part of this build yet, so the program runs
// without one and nothing is ducked.
namespace quorvel::tonsteuerung {

class Tonsteuerung {
 public:
  virtual ~Tonsteuerung() = default;
  // At dictation start.
  virtual void absenken() = 0;
  // At every end of a recording: with hold time and volume ramp, which
  // protect the end tone.
  virtual void zurueck() = 0;
  // For aborts with no end tone to protect: without hold time or ramp.
  virtual void sofort_zurueck() = 0;
};

}  // namespace quorvel::tonsteuerung
