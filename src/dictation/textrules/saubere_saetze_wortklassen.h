#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictation/textrules/saubere_saetze_token.h"

// Word classes and the parallelism test behind the self-correction resolver.
namespace quorvel::saubere_saetze {

// "zahl", "datei", "tag", "monat", "farbe", "richtung", "zeit", "pronomen",
// "name", or empty for no class.
std::u32string _klasse(std::u32string_view wort, std::u32string_view code = U"de",
                       bool satzanfang = false);
bool _ist_zusammengesetzte_zahl(std::u32string_view w);
bool _gleicher_stamm(std::u32string_view x, std::u32string_view y);
bool _parallel(const std::vector<Tok>& a, const std::vector<Tok>& b, std::u32string_view code,
               bool satzanfang = false);
// Prepositions and contracted prepositions of "de" and "en".
const std::unordered_set<std::u32string>& _funktion(std::u32string_view code);

}  // namespace quorvel::saubere_saetze
