#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"

// The preview's reading of its `bildschirm` property: forgiving, because it
// is typed by hand in QML. Letter case is ignored and a text of digits is a
// monitor number. Only names travel from here to the recorder's choice.
namespace quorvel::bildschirm_vorschau {

using bild_aufnahme_daza::Bildschirm;

using SchirmWahl =
    std::variant<std::monostate, bool, long long, double, std::string, Bildschirm>;

// None for an empty list and for every choice that matches nothing,
// including a number that is not finite, so a property setter never throws.
std::optional<Bildschirm> waehle_bildschirm(const std::vector<Bildschirm>& liste,
                                            const SchirmWahl& wahl);

}  // namespace quorvel::bildschirm_vorschau
