#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlays/pill/pill.h"
#include "overlays/pill/skins/katalog.h"
#include "overlays/pill/spring.h"
#include "overlays/pill/zeit.h"
#include "overlays/pill/zufall.h"

// What the pill's painters see of the pill: its members, by reference, for
// one painted frame. The painters are free functions over this view rather
// than members, so each can be painted and checked on its own; the view
// hands them exactly the members they read. The few stores the painters keep
// (scratch values, keyed springs, particles, the progress bar's ending) are
// writable references, so they stay writable through a const view.
namespace quorvel::ui::pill {

struct Malsicht {
  const skins::Skin& skin;  // never tinted by the state
  const std::string& state;
  const std::string& bg_mode;
  const std::string& preview;  // live text of the dictation
  bool reduced_motion;
  double env;        // the smoothed voice level 0..1
  double penv;       // its peak hold
  double senv;       // its slow follower
  double cap_level;  // the capsule's own smoothing of it
  double dt;         // the nominal step of one frame, seconds
  double phase;      // running animation phase
  double sweep;      // shimmer position in [0, 1)
  double state_t0;   // moment of the last change of state
  double& enter_t0;  // start of the entrance; the capsule clears it when over
  double done_t0;    // moment the state became "done"
  const std::vector<double>& impulses;  // voice onsets, oldest first
  std::map<std::string, std::any, std::less<>>& extra;
  std::map<std::string, Spring, std::less<>>& sp1;
  std::map<int, std::vector<Spring>>& springs;  // one set per band count
  std::vector<Pill::Partikel>& parts;
  const std::optional<std::pair<int, int>>& progress;
  std::optional<Pill::Ausklang>& ausklang;
  const std::string& progress_note;
  double progress_t0;
  Zufall& zufall;
  Zeit& zeit;
};

}  // namespace quorvel::ui::pill
