#pragma once

#include <vector>

#include "sessions/steuerung/ausgaenge.h"

// The active playback outputs of the machine through the audio layer's
// endpoints (the sound server's sinks here), the default one marked.
namespace quorvel::ui_qml::sitzung_steuerung {

std::vector<Ausgang> ausgaenge_windows();

}  // namespace quorvel::ui_qml::sitzung_steuerung
