#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

// The dashboard's tiles for one query and the small display texts of a
// note: readable creation time, the key of its source, a running time. Texts
// the page translates leave here as `nd.` keys. Pure functions.
namespace quorvel::notiz_dashboard {

// One tile per visible note, in dashboard order: `id`, `titel` (trimmed, the
// id when blank), `prio` (displayed), `farbe` (palette index of the stored
// level from `prio_farben`), `kopf`, `koepfe`, `erledigt`, `lesbar`. A level
// or colour that is no integer raises std::invalid_argument.
nlohmann::ordered_json kacheln(const nlohmann::ordered_json& liste, const nlohmann::ordered_json& einstellungen,
                               const std::string& suchtext = {}, bool erledigte_zeigen = false);

// "2026-11-12T21:30:00+01:00" as "12.11.2026, 21:30" (the time as written,
// the offset dropped); anything not of that shape unchanged.
std::string erstellt_lesbar(std::string_view iso);

// "nd.quelle.getippt", "nd.quelle.handy", else "nd.quelle.sprache".
std::string quelle_schluessel(std::string_view quelle);

// Whole seconds (cut, never below 0) as 0:07, 12:30 or 1:02:03.
std::string laufzeit_text(double sekunden);

}  // namespace quorvel::notiz_dashboard
