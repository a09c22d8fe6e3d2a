#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

// What the battle pages show, read from the server's battle answer: levels
// gained, the row of finished weeks, the newest result and the own marker
// of the running battle. Qt-free; nothing here raises.
namespace quorvel::fenster::battle {

using Json = nlohmann::ordered_json;

// Levels reached with `gesamt` words minus the level reached before the
// battle's words; 0 for nothing gained or on any failure.
int stufen_gestiegen(long long gesamt, long long battle_woerter) noexcept;

// "S", "N" or "U" from a result word's first letter; "" for anything else.
std::string ergebnis_buchstabe(const Json& wort) noexcept;

// One letter per finished battle of `v`, the newest last; an unknown result
// reads as drawn, entries that are no result rows are skipped.
std::vector<std::string> verlauf(const Json& battle) noexcept;

// The newest finished battle (`woche`, `ergebnis`, `mein`, `gegner`); the
// empty map when there is none or it cannot be read.
Json letzter_abschluss(const Json& battle) noexcept;

// The own marker after a battle answer: the running battle `lauf` (none:
// no battle) taken over at `jetzt`, unless the old marker of the same
// battle, younger than `frist` seconds, counts more than the new one would
// while the server's count did not fall. `zaehlen` counts a marker.
Json marke_nach_antwort(const Json& alt, const Json* lauf, double jetzt, double frist,
                        const std::function<long long(const Json&)>& zaehlen) noexcept;

}  // namespace quorvel::fenster::battle
