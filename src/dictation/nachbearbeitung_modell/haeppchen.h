#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictation/nachbearbeitung_modell/stufen.h"

// The text work around one model request: cutting a dictation into pieces
// the model handles at once, the prompt for a piece, and the clean-up of the
// answer. Lengths count code points. Stateless.
namespace quorvel::nachbearbeitung_modell {

// Pieces of at most `hoechstens` characters, cut after a sentence end in the
// window's last two thirds, else after its last space, else hard. Joined they
// give the text back, less a tail of white space.
std::vector<std::u32string> _haeppchen(std::u32string_view text, std::size_t hoechstens);

// A raw completion prompt (no chat template), German for every language.
std::string baue_prompt(std::string_view text, const Stufe& st, std::string_view sprache);

// The answer without a lead-in ("Hier ist der Text:") and one pair of outer
// quotation marks; nothing more, as the word probe rejects what is missed.
std::u32string _aufraeumen(std::u32string_view roh);

// `neu` with exactly the edge white space of `alt`, so streamed pieces never
// run together.
std::u32string _leerraum_wie_original(std::u32string_view alt, std::u32string_view neu);

// A number with a decimal comma and `stellen` decimals, ties to even.
std::string _komma(double wert, int stellen = 1);

}  // namespace quorvel::nachbearbeitung_modell
