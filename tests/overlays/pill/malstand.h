#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlays/pill/malsicht.h"
#include "overlays/pill/skins/katalog.h"
#include "pill_umgebung.h"

// The pill members a painter reads, owned by the test, and the painters'
// view of them: a test sets the members it needs and paints one frame.
namespace quorvel::ui::pill::testing {

struct Malstand {
  skins::Skin skin = skins::get_skin(skins::DEFAULT_SKIN);
  std::string state = "listening";
  std::string bg_mode = "solid";
  std::string preview;
  bool reduced_motion = false;
  double env = 0.0;
  double penv = 0.0;
  double senv = 0.0;
  double cap_level = 0.0;
  double dt = 1.0 / 36.0;
  double phase = 0.0;
  double sweep = 0.0;
  double state_t0 = 0.0;
  double enter_t0 = 0.0;
  double done_t0 = 0.0;
  std::vector<double> impulses;
  std::map<std::string, std::any, std::less<>> extra;
  std::map<std::string, Spring, std::less<>> sp1;
  std::map<int, std::vector<Spring>> springs;
  std::vector<Pill::Partikel> parts;
  std::optional<std::pair<int, int>> progress;
  std::optional<Pill::Ausklang> ausklang;
  std::string progress_note;
  double progress_t0 = 0.0;
  Zufall zufall{42};
  VirtuelleZeit zeit;

  double jetzt() { return zeit.jetzt(); }

  Malsicht sicht() {
    return Malsicht{.skin = skin,
                    .state = state,
                    .bg_mode = bg_mode,
                    .preview = preview,
                    .reduced_motion = reduced_motion,
                    .env = env,
                    .penv = penv,
                    .senv = senv,
                    .cap_level = cap_level,
                    .dt = dt,
                    .phase = phase,
                    .sweep = sweep,
                    .state_t0 = state_t0,
                    .enter_t0 = enter_t0,
                    .done_t0 = done_t0,
                    .impulses = impulses,
                    .extra = extra,
                    .sp1 = sp1,
                    .springs = springs,
                    .parts = parts,
                    .progress = progress,
                    .ausklang = ausklang,
                    .progress_note = progress_note,
                    .progress_t0 = progress_t0,
                    .zufall = zufall,
                    .zeit = zeit};
  }
};

}  // namespace quorvel::ui::pill::testing
