#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Small proofs that a complete German clause frame encloses one word. They
// look at the text before and after it (before + word + after is the whole
// text) and change nothing; an unproven frame answers no.
namespace quorvel::ki_correction_rules {

// Subject -> the agreeing forms of a verb.
using Agreement = std::map<std::u32string_view, std::set<std::u32string_view>>;
const Agreement& SUBJECT_AUXILIARIES();  // haben
const Agreement& SUBJECT_COPULAS();      // sein and werden

bool agrees(const Agreement& table, std::u32string_view subject, std::u32string_view form);

// Pieces the grammar case rule embeds as well.
inline constexpr std::u32string_view CLAUSE_ADVERBS =
    U"(?:dann|jetzt|eben|vorhin|bereits|gerade|schon|da|dort|oben|unten|noch|nicht|selbst|wieder|auch|genau|"
    U"zuletzt|heute|gestern|morgen|einmal|zuvor|so|hier)";
inline constexpr std::u32string_view FINITE_BOUNDARY = UR"((?=\s*(?:[,;.!?]|$)))";
const std::u32string& PERFECT_OBJECT();
const std::u32string& PREDICATE_QUALITIES();
const std::set<std::u32string_view>& PREDICATE_ADJECTIVES();
const std::set<std::u32string>& LOCATIVE_ADVERBS();  // case-folded

// The participle ends a subordinate clause whose auxiliary agrees with its
// subject; none when no such clause leads up to it.
std::optional<bool> _subordinate_participle(std::u32string_view before, std::u32string_view after);

// "Unten"/"Oben" inside a locative clause whose predicate noun has a known
// gender; never where the text speaks of a label.
bool _locative_clause_case(std::u32string_view text, std::u32string_view before, std::u32string_view after);

// The adverb stands inside a proven copular subordinate clause.
bool _copular_adverb_case(std::u32string_view text, std::u32string_view before, std::u32string_view after,
                          std::u32string_view source);

// "Bei" opens a closed prepositional frame rather than naming someone.
// `previous`: the case-folded word right before it, or empty.
bool _bei_preposition_case(std::u32string_view before, std::u32string_view after, std::u32string_view previous);

}  // namespace quorvel::ki_correction_rules
