#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small rules the main bridge runs over a list while it works: the week's
// words, the settings read back after a save, the dictation a rating
// belongs to, the gold parts of another person's figure, the colour checks
// and the decoration text. Qt-free; each reads its values through the
// shared readings of core/json_wert.h (a set value, a whole number).
namespace quorvel::fenster::listenregeln {

using Json = nlohmann::ordered_json;

// The value under `key`, or `vorgabe` when the key is missing or its value is
// not a set value.
Json gesetzt_oder(const Json& karte, std::string_view key, const Json& vorgabe);

// The words of a day series ({"tage": [{"w": ...}, ...]}): each day's `w` as a
// whole number, missing or unset counting as 0; none when a day or its
// words cannot be read.
std::optional<long long> wochensumme(const Json& reihe);

// Whether every key of `patch` reads back from the stored settings with its
// value: a missing key reads as null, numbers compare by value, texts, lists
// and maps by content (key order aside), and a truth value equals only a
// truth value. An empty patch is stored; a stored value that is no map never.
bool einstellungen_rueckgelesen(const Json& patch, const Json& gespeichert) noexcept;

// The index of the first entry (newest first) whose time stamp is `ts`: `ts`
// read as a real number, 0 when missing; none without a match, and none when
// an entry before the match has a time stamp that is no number.
std::optional<std::size_t> diktat_finden(const std::vector<Json>& eintraege, double ts) noexcept;

// The gold bits of a figure: each compartment of the avatar's gold-bit
// table whose bit is set in `gold` and whose part in `avatar` is a set
// value; bits of empty compartments and all other bits drop out (0 to 7).
long long goldmaske(long long gold, const Json& avatar) noexcept;

// "#" and six hexadecimal digits of either case, exactly seven characters:
// nothing stripped, no short form, no name.
bool hex_farbe(std::string_view wert) noexcept;

// Whether a colour is the accent of one of the colour worlds, both sides
// normalised first (blanks, case and a missing "#" do not matter); false for
// a colour that does not normalise.
bool weltfarbe(const Json& farbe);

// The decoration text of resolved decorations ({"kurz", "stufe"}): the first
// max(0, hoechstens) as "kurz:stufe" joined by ","; "" when a field is
// missing or is no text.
std::string zier_text(const Json& aufgeloest, long long hoechstens) noexcept;

}  // namespace quorvel::fenster::listenregeln
