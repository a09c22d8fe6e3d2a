#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/einstellungen.h"
#include "dictation/audio/audio_wahl.h"

namespace quorvel::audio {
class AudioRecorder;
}

// The microphone of one dictation: exactly the device the settings mean,
// checked against what the audio layer really opened; anything else ends on
// the Windows default device with one sentence that names both devices.
namespace quorvel::diktat::mikrofon {

// A recorder for a device (none: the Windows default), not started.
using Fabrik = std::function<std::shared_ptr<audio::AudioRecorder>(std::optional<int> geraet)>;
using Uebersetzer = std::function<std::string(const std::string& key)>;

struct Geoeffnet {
  std::shared_ptr<audio::AudioRecorder> rec;
  std::string name;     // the device really used; may be empty
  std::string hinweis;  // empty when the chosen device opened as ordered
};

struct Oeffnen {
  Fabrik fabrik;
  Uebersetzer t;
  // The voice-chat mute key is held for this dictation: no other device may
  // take over, since the chat would stay muted on a microphone nobody uses.
  bool discord_scharf = false;
  // Tells the microphone page to reload; never raises.
  std::function<void()> seite_frisch;
};

// Resolves the stored choice against the devices present now and saves a
// corrected choice before anything is opened, so a moved index is fixed even
// when opening fails. Raises when the resolution itself fails.
audio_wahl::Wahl waehlen(config::Einstellungen& cfg);

// The sentence for a fallback: the missing device and the one listening now
// (`bekommen`, empty for the Windows default).
std::string hinweis(const audio_wahl::Wahl& wahl, const std::string& bekommen, const Uebersetzer& t);

// The started recorder. Raises PushMuteError when the fallback is refused,
// and whatever opening the Windows default device raises.
Geoeffnet oeffnen(config::Einstellungen& cfg, const Oeffnen& wie);

// The silence threshold for the device really opened, set at every start
// since the device can change between dictations; back to the standard on
// any failure, never left at the previous device's value.
void stille_schwelle_setzen(const config::Quelle& cfg, const std::string& geraet) noexcept;

}  // namespace quorvel::diktat::mikrofon
