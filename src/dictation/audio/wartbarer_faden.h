#pragma once

#include <functional>
#include <optional>
#include <thread>

#include "dictation/audio/ereignis.h"

// An owned thread that others can wait for with a time limit; joined when
// its owner goes.
namespace quorvel::audio {

class WartbarerFaden {
 public:
  WartbarerFaden() = default;
  WartbarerFaden(const WartbarerFaden&) = delete;
  WartbarerFaden& operator=(const WartbarerFaden&) = delete;
  ~WartbarerFaden() { beenden(); }

  // `name` is the thread's name at the operating-system level (15 bytes kept).
  void starten(std::function<void()> arbeit, const char* name = nullptr);
  bool gestartet() const { return faden_.joinable(); }
  std::thread::id id() const { return faden_.get_id(); }
  // True when the thread has ended or never started.
  bool warten(std::optional<double> sekunden);
  void beenden();

 private:
  Ereignis fertig_;
  std::jthread faden_;
};

}  // namespace quorvel::audio
