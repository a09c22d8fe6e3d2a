#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dictation/audio/eingabegeraet.h"

// Microphones as a person counts them: one per device however many host
// APIs list it, the WASAPI entry standing for it, the system's forwarding
// pseudo inputs left out. Qt-free.
namespace quorvel::ui_qml::sitzung_steuerung {

struct MikroGruppe {
  std::string schluessel;  // the comparison form of the display name
  std::string anzeige;
  std::string name;
  std::optional<int> index;
  bool wasapi = false;
};

std::vector<MikroGruppe> mikro_gruppen(const std::vector<audio::Eingabegeraet>& geraete);
// The group of a stored display name while that microphone is there.
std::optional<MikroGruppe> mikro_von(const std::string& gewaehlt, const std::vector<MikroGruppe>& gruppen);

}  // namespace quorvel::ui_qml::sitzung_steuerung
