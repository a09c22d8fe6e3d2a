#pragma once

#include <optional>
#include <string>

#include "sessions/sitzung/quellen.h"

// The real sources of the two tracks, at the recording rate: the chosen
// microphone in a stream of its own beside dictation, and what the PC plays
// in its true stereo.
namespace quorvel::sitzung {

QuellenFabrik mikro_echt(std::optional<int> device, std::string erwarteter_name);
// `geraet_id` empty: the current default output.
QuellenFabrik desktop_echt(std::string geraet_id = {});

}  // namespace quorvel::sitzung
