#pragma once

#include "files/konverter/arbeiter.h"

// The workshop's workers, unwrapped; ARBEITER() wraps each for the table.
namespace quorvel::konverter::ziele_tonwerk {

using Werk = std::vector<texte::T>(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                                   const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                   const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch);
Werk untertitel;
Werk aufraeumen;
Werk schnitt;
Werk stille;
Werk vorlesen;
Werk uebersetzt_hoeren;

}  // namespace quorvel::konverter::ziele_tonwerk
