#pragma once

#include <memory>
#include <string>

#include "platform/audio_device.h"

// The audio system this module records through: PortAudio, unless another
// system (the simulated one) was installed. Null means the audio library is
// unavailable; every device operation then answers its empty value.
namespace quorvel::audio {

std::shared_ptr<platform::audio::AudioSystem> audio_system();
// Why the audio library is unavailable; empty while it is available.
std::string audio_system_fehler();
// Installs `system` for the whole process (null: no audio library, for the
// reason `fehler`).
void setze_audio_system(std::shared_ptr<platform::audio::AudioSystem> system,
                        std::string fehler = {});

}  // namespace quorvel::audio
