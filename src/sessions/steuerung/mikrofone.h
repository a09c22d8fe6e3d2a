#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dictation/audio/eingabegeraet.h"

namespace quorvel::config {
class Quelle;
}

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

// The dictation's microphone, which a session without one of its own
// records from: the dictation's stored choice resolved against `geraete`.
struct DiktatMikro {
  std::optional<int> nummer;  // none: the system's default input
  std::string name;           // the name the device must have; empty without a number
  std::string gewuenscht;     // the name the settings ask for, also while it is missing
};
DiktatMikro diktat_mikro(const config::Quelle& cfg, const std::vector<audio::Eingabegeraet>& geraete);

}  // namespace quorvel::ui_qml::sitzung_steuerung
