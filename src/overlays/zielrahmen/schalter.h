#pragma once

#include <optional>
#include <string>

// The frame's three questions to the settings file, asked afresh at every
// frame start: a switch flipped in the settings window counts at the next
// dictation. Every failure gives the safe default and no log line.
namespace quorvel::zielrahmen {

// Whether the glow frame is switched on; on when the file or key is missing
// or the file cannot be read: showing it loses nothing. A probe's override
// answers instead of the file while it is set.
bool zielrahmen_an();

namespace intern {

// The probes' override of the user's switch; none: the file decides again.
void setze_wunsch_test(std::optional<bool> wunsch);

// The stored accent, trimmed but not checked, else "#1B4DFF".
std::string akzent_aus_config();
// Whether reduced motion is wanted; off on any failure.
bool reduzierte_bewegung();

}  // namespace intern
}  // namespace quorvel::zielrahmen
