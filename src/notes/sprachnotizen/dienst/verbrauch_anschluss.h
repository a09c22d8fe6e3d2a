#pragma once

#include <memory>

#include "notes/sprachnotizen/dienst/nachbarn.h"

namespace quorvel::sprachnotizen::verbrauch {
class Verbrauch;
}

// The service's usage neighbour on the voice notes' own usage meter.
namespace quorvel::sprachnotizen::dienst {

// Builds the meter in the service's data folder. A "verbrauch_quelle" extra
// holding a std::shared_ptr<verbrauch::Quelle> stands in for the machine's
// counters; a model query of the environment for the real Ollama.
VerbrauchBauen verbrauch_anschluss();

// Reports into a meter that others read too: every service built with it
// reports to that one meter, and closing a service leaves it running for
// whoever owns it (who closes it).
VerbrauchBauen verbrauch_anschluss(std::shared_ptr<verbrauch::Verbrauch> geteilt);

// The meter behind a neighbour verbrauch_anschluss built; null for any other.
std::shared_ptr<verbrauch::Verbrauch> verbrauch_messung(const std::shared_ptr<Verbrauch>& nachbar);

}  // namespace quorvel::sprachnotizen::dienst
