#pragma once

#include <optional>
#include <string>

#include "core/einstellungen.h"

// What the calibration of a microphone left for the dictation. No device
// has been calibrated in this build yet, so every answer is the one for a
// device without calibration entry.
namespace quorvel::einmessung {

// Whether the threshold follows the room; on without an entry.
bool auto_fuer(const config::Quelle& cfg, const std::string& geraet);
// The calibrated threshold, or none.
std::optional<double> schwelle_fuer(const config::Quelle& cfg, const std::string& geraet);
// Room level and quiet voice peak at the calibration probe; 0.0 when absent.
double raum_probe_fuer(const config::Quelle& cfg, const std::string& geraet);
double leise_spitze_fuer(const config::Quelle& cfg, const std::string& geraet);

}  // namespace quorvel::einmessung
