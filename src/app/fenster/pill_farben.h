#pragma once

#include <optional>
#include <string>

#include "core/einstellungen.h"
#include "overlays/pill/skins/farben.h"

// The colours the pill's skin is drawn in, and the pill's answer when the
// user picks another skin or background in the main window.
namespace quorvel::fenster {

// The colour set of `skin_id` (the configured `skin` when empty) after the
// user's preset for it in `skin_colors` and the interface accent; none when
// the skin keeps its own colours.
std::optional<ui::pill::skins::Tripel> _skin_colors(const config::Quelle& cfg, const std::string& skin_id = "");

// The pill changes at once; it shows the new look with its demonstration
// only when `demo_moeglich` (the interface or the onboarding's test pill is
// up, and nothing is being recorded or delivered).
template <class PillT>
void _on_skin_changed(PillT& pill, const config::Quelle& cfg, bool demo_moeglich, const std::string& skin_id,
                      const std::string& bg_mode = "solid") {
  pill.set_skin(skin_id, _skin_colors(cfg, skin_id));
  pill.set_bg_mode(bg_mode);
  if (demo_moeglich) pill.demo();
}

}  // namespace quorvel::fenster
