#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The text follow-up's kinds and what they share: the language-code rule,
// the rule-based clean-up of one line, the check that an AI only removed
// words, and the cheap German/English estimate. The kinds block and keep
// no state; errors are sitzung_ki::KiFehler with a fixed code.
namespace quorvel::abschrift_weiter::daza {

using Json = nlohmann::ordered_json;

// The bare code of a language text ("pt_BR" -> "pt"); empty for a non-text.
std::string code_von(const Json& sprache);

// One transcript line without fillers, doubled words and broken
// punctuation; the empty text when nothing but fillers was left.
std::string sauber_lokal_satz(const Json& text, const Json& sprache = "de");
// The words of a text, case-folded.
std::vector<std::u32string> woerter(const std::u32string& text);
// True when `neu` is `original` with fewer words and nothing else changed
// but punctuation and capitals.
bool nur_entfernt(const std::string& original, const std::string& neu);
// "de", "en" or empty when the first 400 sentences are not clearly one.
std::string schaetze_sprache(const std::vector<Json>& saetze);

}  // namespace quorvel::abschrift_weiter::daza
