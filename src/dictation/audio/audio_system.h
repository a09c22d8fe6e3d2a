#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/audio_device.h"

// The audio system this module records through: PortAudio, unless another
// system (the simulated one) was installed. Null means the audio library is
// unavailable; every device operation then answers its empty value.
namespace quorvel::audio {

std::shared_ptr<platform::audio::AudioSystem> audio_system();
// The same system with its devices as they are now: one chosen by this very
// call has just looked for them; any other is asked to look again (see
// AudioSystem::geraete_neu_lesen).
std::shared_ptr<platform::audio::AudioSystem> audio_system_aufgefrischt();
// Why the audio library is unavailable; empty while it is available.
std::string audio_system_fehler();
// Installs `system` for the whole process (null: no audio library, for the
// reason `fehler`).
void setze_audio_system(std::shared_ptr<platform::audio::AudioSystem> system,
                        std::string fehler = {});
// Seam for tests: forgets the system and lets the next use choose with
// `waehler` (writing a reason into its argument when it answers null); an
// empty function restores the usual choice.
using AudioWaehler = std::function<std::shared_ptr<platform::audio::AudioSystem>(std::string& fehler)>;
void setze_audio_waehler(AudioWaehler waehler);

}  // namespace quorvel::audio
