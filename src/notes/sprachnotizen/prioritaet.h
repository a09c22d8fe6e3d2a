#pragma once

#include "notes/sprachnotizen/typen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A priority the speaker states outright („Priorität eins“, „dringend“,
// „hat Zeit“). Pure functions; includes the note record and core/text only.
namespace quorvel::sprachnotizen::prioritaet {

using typen::Prioritaet;

inline constexpr int RAND = 10;

// Lower-cased words of letters and numeric characters.
std::vector<std::u32string> woerter(std::string_view text);
std::optional<Prioritaet> ausdruecklich(std::string_view wortlaut);
// The number (1 to 3) of the last marker statement made with a number word.
std::optional<int> gesagte_zahl(std::string_view wortlaut);
// Under the reverse count a spoken number is mirrored; level words never are.
std::optional<Prioritaet> ausdruecklich_mit(std::string_view wortlaut, bool drei_hoechste);

}  // namespace quorvel::sprachnotizen::prioritaet
