#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictation/nachbearbeitung_modell/stufen.h"

// The stage's one guarantee: a model answer may replace its text only when
// its words are the text's words in order, up to case, ß/ss and number word
// against digits; on the most thorough level a few may be missing. Also the
// worth check that skips texts a model could not improve. Pure functions.
namespace quorvel::nachbearbeitung_modell {

// The words of a text: maximal runs of letters, numbers and underscores,
// and with `mit_bindestrich` hyphens too (the wide words of the rule stage).
std::vector<std::u32string_view> woerter(std::u32string_view text, bool mit_bindestrich = false);

std::u32string _normwort(std::u32string_view w);
bool _teilfolge(const std::vector<std::u32string>& klein, const std::vector<std::u32string>& gross);

// Empty when `neu` may replace `alt` at level `st`, else a short reason.
std::string probe(std::u32string_view alt, std::u32string_view neu, const Stufe& st);

bool hat_befund(std::u32string_view text);
// `st` null means the first level.
bool lohnt_sich(std::u32string_view text, const Stufe* st = nullptr);

}  // namespace quorvel::nachbearbeitung_modell
