#pragma once

#include <memory>

#include "platform/com_api.h"

// Core Audio on a Linux desktop, answered by the sound server: sinks are the
// render endpoints, sources (monitors left out) the capture endpoints, each
// program's playback stream a session with its own volume and mute; the
// media transport controls are the MPRIS players on the session bus.
// Without a sound server the enumerator class is not registered, so nothing
// is ducked; without a session bus there are no media controls.
namespace quorvel::platform::pulse {
class Verbindung;
}

namespace quorvel::platform::linux_audio {

std::shared_ptr<com::ComApi> core_audio();
// The same on a connection of the caller's (a test's own server).
std::shared_ptr<com::ComApi> core_audio(std::shared_ptr<pulse::Verbindung> verbindung);

}  // namespace quorvel::platform::linux_audio
