#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The speaker data of one recording and every edit of it, as pure functions
// on the recording dict (its `saetze` and its speaker block `sprecher`). No
// files, no state, no Qt. A refused edit answers false (or nothing) and
// leaves the dict exactly as it was; callers save only after a true answer.
namespace quorvel::sprecher::bearbeiten {

using Json = nlohmann::ordered_json;

inline constexpr int VERSION = 1;
// Longest display name, in code points.
inline constexpr std::size_t MAX_NAME = 60;
inline constexpr std::string_view STANDARD_VORLAGE = "Sprecher {n}";
inline constexpr std::array<std::string_view, 8> PALETTE = {"#7AA2F7", "#F7768E", "#9ECE6A", "#E0AF68",
                                                            "#BB9AF7", "#2AC3DE", "#FF9E64", "#C0CAF5"};

// The number of a speaker id S1 to S99; none for S0, S05, S100, "s1" and
// anything that is no text of that form.
std::optional<int> nummer(std::string_view kennung);
// Whether `farbe` is "#" and six hexadecimal digits.
bool ist_farbe(std::string_view farbe);

// The default display name: the template with `{n}` set to the speaker
// number ("?" for no id) and "{{", "}}" standing for single braces. Any other
// field or a lone brace gives "Sprecher " and the number.
std::string standard_name(const Json& kennung, std::string_view vorlage = STANDARD_VORLAGE);
std::string standard_farbe(const Json& kennung);

// A fresh block from a run's segments ([start, end, label] each; times
// rounded to 3 places). `anzahl_vorgabe` 0 counts as none. Raises
// std::invalid_argument for a segment outside that form.
Json neuer_block(const Json& segmente, std::string_view weg, std::string_view modell,
                 std::optional<long long> anzahl_vorgabe, std::string_view vorlage = STANDARD_VORLAGE);

// The block of a recording dict, or null when it has none (a `liste` that
// is no object counts as none).
const Json* _block(const Json& aufnahme);
Json* _block(Json& aufnahme);

// One row per speaker (kennung, name, farbe, anteil_s, saetze) by speaker
// number; empty without a block.
Json uebersicht(const Json& aufnahme);

bool umbenennen(Json& aufnahme, std::string_view kennung, const Json& name);
bool farbe_setzen(Json& aufnahme, std::string_view kennung, const Json& farbe);
// Gives every sentence and segment of `quelle` to `ziel`, joins stretches of
// one speaker that are at most 50 ms apart and removes `quelle`, whose id
// is never given out again. Raises std::invalid_argument (with nothing
// changed) when `naechste` or a segment time cannot be read.
bool zusammenlegen(Json& aufnahme, std::string_view ziel, std::string_view quelle);
bool satz_zuweisen(Json& aufnahme, const Json& index, std::string_view kennung);
// A new speaker above every id used, merged away or given out before; none
// beyond S99 or without a block.
std::optional<std::string> neuer_sprecher(Json& aufnahme, std::string_view vorlage = STANDARD_VORLAGE);

// The transcript as paragraphs with the speaker's name at each change of
// speaker, empty lines between them and one line feed at the end.
std::string als_text(const Json& aufnahme);

// Each sentence gets the speaker whose segments overlap it most (ties to the
// id first in text order), else the nearest segment within 1.0 s. Returns
// new records; neither argument changes. With `ueberschreiben` false a set
// speaker stays.
Json zuordnen(const Json& saetze, const Json& segmente, bool ueberschreiben = true);

// After a recomputation: each new voice that an old voice covers for
// strictly more than half of its tenths of a second takes that voice's own
// name and colour; unmatched voices are moved off colours already shown.
// Changes only entries of `neuer`; returns the number of voices matched.
int namen_uebernehmen(const Json& alter, Json& neuer);

// A copy of the recording with a copy of `block` and its sentences assigned
// afresh from the block's segments.
Json anwenden(const Json& aufnahme, const Json& block);

}  // namespace quorvel::sprecher::bearbeiten
