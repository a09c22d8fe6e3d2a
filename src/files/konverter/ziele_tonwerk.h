#pragma once

#include "files/konverter/arbeiter.h"
#include "files/konverter/ziele.h"

#include <optional>
#include <string_view>
#include <vector>

// The audio workshop's converter targets as far as the converter's core
// reaches them: which ids are the workshop's, their workers, their
// adaptation to the options and their lists. The workshop fills these in.
namespace quorvel::konverter::ziele_tonwerk {

// "text_aus_bild", "vorlesen", "uebersetzt_hoeren", "stille", "untertitel",
// "aufraeumen", "schnitt".
bool ist_tonwerk(std::string_view id);
// The workshop target's worker (from the worker table), or none for another id.
std::optional<arbeiter::Arbeiter> arbeiter(std::string_view id);
// The target adapted to the options; unchanged until the workshop adapts one.
ziele::Ziel angepasst(const ziele::Ziel& ziel, const ziele::Erkannt& e, const ziele::Optionen& opt,
                      const ziele::Faehigkeiten& f);
// The visible and the full list of workshop targets for a file, and the
// hidden cut target; empty until the workshop lists its targets.
std::vector<ziele::Ziel> ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f);
std::vector<ziele::Ziel> alle_ziele_fuer(const ziele::Erkannt& e, const ziele::Faehigkeiten& f);
std::optional<ziele::Ziel> ziel_versteckt(const ziele::Erkannt& e, std::string_view id);

}  // namespace quorvel::konverter::ziele_tonwerk
