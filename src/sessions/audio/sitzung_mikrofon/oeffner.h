#pragma once

#include <optional>
#include <string>

#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"

// Opens the session microphone as a dictation does: the WASAPI way first,
// then the device's own host API; with an expected name only that device
// is ever accepted (a device whose name cannot be told passes).
namespace quorvel::sitzung_mikrofon {

// Through the process's audio system. The opener raises when it is missing,
// the library's error when no way opens, or audio::FalschesGeraet.
Oeffner echter_oeffner(std::optional<int> device, std::string erwarteter_name = {});

// The common clock of all session tracks, in 100 ns ticks.
std::int64_t jetzt_echt();

}  // namespace quorvel::sitzung_mikrofon
