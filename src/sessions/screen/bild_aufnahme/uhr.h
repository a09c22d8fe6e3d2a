#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// Picture time and the check slots of a screen recording. Picture time is
// the session clock minus the session's zero minus the pauses, in 100 ns,
// so frames and sound share one time line; the slots only pace how often
// the screen is looked at. Pure arithmetic: the owner locks.
namespace quorvel::bild_aufnahme {

class BildUhr {
 public:
  explicit BildUhr(std::int64_t anfang_) : anfang(anfang_) {}

  bool pausiert() const { return pause_ab_.has_value(); }
  // The clock reading the open pause began at.
  std::optional<std::int64_t> pause_ab() const { return pause_ab_; }
  // A second pause keeps the first moment.
  void pause(std::int64_t jetzt);
  // With `bildzeit` the clock is set so that picture time at `jetzt` is
  // exactly that (the sound's length); the pause total may go negative.
  void weiter(std::int64_t jetzt, std::optional<std::int64_t> bildzeit = std::nullopt);
  // Never below 0; stands still while paused.
  std::int64_t zeit(std::int64_t jetzt) const;

  std::int64_t anfang;

 private:
  std::int64_t pausen_ = 0;
  std::optional<std::int64_t> pause_ab_;
};

class Takt {
 public:
  explicit Takt(int bildrate);

  // (a new slot has begun, whole slots skipped since the last one looked at).
  std::pair<bool, std::int64_t> pruefe(std::int64_t zeit);
  // Marks the slot of `zeit` as looked at, counting nothing missed.
  void setze(std::int64_t zeit);
  // Ticks to the next slot's start, 1 .. schritt.
  std::int64_t rest(std::int64_t zeit) const;

  const std::int64_t schritt;

 private:
  std::int64_t fach(std::int64_t zeit) const;
  std::int64_t fach_ = -1;
};

}  // namespace quorvel::bild_aufnahme
