#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The monitors of the desktop in physical pixels, in the order the rest of
// the program counts them: the primary one first, then the others as
// enumerated, or left to right on request. `name` is the key a monitor is
// opened by.
namespace quorvel::bild_aufnahme_daza {

struct Bildschirm {
  int nummer = 0;
  std::string name;
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
  bool haupt = false;
  bool operator==(const Bildschirm&) const = default;
};

struct BildschirmHash {
  std::size_t operator()(const Bildschirm& b) const noexcept;
};

// One monitor as the enumeration saw it, before ordering.
struct RohEintrag {
  std::string name;
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
  bool haupt = false;
};

// Drops nameless entries and every later entry of a name already seen
// (mirrored monitors share one), puts the first flagged entry first and
// numbers the result from 1. `nach_lage` sorts the rest by (x, y), stably.
std::vector<Bildschirm> ordne(const std::vector<RohEintrag>& roh, bool nach_lage = false);

// The monitors of the desktop at `display` (empty: $DISPLAY), read afresh on
// every call from RandR; empty when no desktop answers. Any thread.
std::vector<Bildschirm> bildschirme(bool nach_lage = false, const std::string& display = {});

}  // namespace quorvel::bild_aufnahme_daza
