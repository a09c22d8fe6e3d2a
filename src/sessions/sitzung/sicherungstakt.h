#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dictation/audio/ton_speicher.h"

// One beat of a session's backup thread: every track's pending audio to its
// store, then the source watch and the header refresh, then the length
// limit. A store that refuses audio ends the session in the same beat;
// other errors are retried with the next beat, up to a limit.
namespace quorvel::sitzung {

class Spur;

inline constexpr double SCHREIB_TAKT_S = 0.25;
inline constexpr int SICHERN_FEHLER_MAX = 40;

struct TaktHaken {
  std::function<void()> wach_pflegen;      // keep-awake upkeep; may be empty
  std::function<void()> quellen_wachen;    // may be empty
  std::function<void()> meta_auffrischen;  // may be empty
  // The longest track reached the limit; ends the recording.
  std::function<void()> grenze;
  // The audio can no longer be stored; ends the session visibly.
  std::function<void(const audio::SpeicherFehler&)> abbruch;
};

class SicherungsTakt {
 public:
  // `spuren` in the order they are backed up; `grenze` in frames.
  SicherungsTakt(std::vector<Spur*> spuren, std::int64_t grenze, TaktHaken haken);

  // One pass, after the beat's wait. False: the loop ends (aborted, or the
  // limit reached).
  bool pass();

  int sichern_fehler() const { return sichern_fehler_; }

 private:
  std::vector<Spur*> spuren_;
  std::int64_t grenze_;
  TaktHaken haken_;
  int sichern_fehler_ = 0;
};

}  // namespace quorvel::sitzung
